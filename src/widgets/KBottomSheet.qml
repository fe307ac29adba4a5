import QtQuick
import QtQuick.Controls
import Kivora

// The modal bottom sheet: slides up from the bottom edge over a scrim, at
// most 640 wide, top corners rounded 28, a drag handle; a tap outside or
// Escape closes it. Put the content inside.
Popup {
    id: root

    default property alias content: body.data

    parent: Overlay.overlay
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(parent.width, 640) : 360
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    topPadding: 22
    bottomPadding: 16
    leftPadding: 0
    rightPadding: 0

    Overlay.modal: Rectangle { color: Qt.rgba(AppTheme.scrim.r, AppTheme.scrim.g, AppTheme.scrim.b, 0.32) }

    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + 28
            radius: 28
            color: AppTheme.surfaceContainerLow
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 32
            height: 4
            radius: 2
            color: AppTheme.onSurfaceVariant
            opacity: 0.4
        }
    }
    contentItem: Column {
        id: body
    }
    enter: Transition { NumberAnimation { property: "y"; from: root.parent ? root.parent.height : 0; duration: 250; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "y"; to: root.parent ? root.parent.height : 0; duration: 200; easing.type: Easing.InCubic } }
}
