import QtQuick
import Kivora

// What a screen shows when its first load failed: the failure's text and a
// button that runs the screen's reload (the `retry` signal: onRetry).
Item {
    id: root

    required property string message
    signal retry()

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 0

        KIcon {
            objectName: "icon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: "cloud_off_round"
            size: 52
            color: AppTheme.error
        }
        Item { width: 1; height: 14 }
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
        Item { width: 1; height: 18 }
        KFilledButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            tonal: true
            iconName: "refresh_round"
            text: "إعادة المحاولة"
            onClicked: root.retry()
        }
    }
}
