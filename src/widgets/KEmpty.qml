import QtQuick
import Kivora

// What a screen shows when the site returned nothing: an icon (a KIcon
// name) and a message. No button.
Item {
    id: root

    required property string message
    required property string icon

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 14

        KIcon {
            objectName: "icon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            size: 52
            color: AppTheme.onSurfaceVariant
        }
        KLabel {
            objectName: "message"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.width > 0 ? Math.max(0, Math.min(root.width - 48, 480)) : 480
            text: root.message
            font: AppTheme.bodyLarge
            color: AppTheme.onSurface
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
