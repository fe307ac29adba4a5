import QtQuick
import Kivora

// What a screen shows while its data loads: a spinner, and the message
// under it when there is one. Centred in the space it is given.
Item {
    id: root

    property string message

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 12

        KSpinner {
            objectName: "spinner"
            anchors.horizontalCenter: parent.horizontalCenter
        }
        KLabel {
            objectName: "message"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.message !== ""
            text: root.message
            font: AppTheme.bodyMedium
            color: AppTheme.onSurface
        }
    }
}
