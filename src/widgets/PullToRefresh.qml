import QtQuick
import Kivora

// Pull-to-refresh for a Flickable (a list or a grid): dragging the content
// down past its top by more than `threshold` and letting go emits refresh().
// The round indicator follows the pull, then spins while `refreshing` is set
// by the screen, so that the refresh "completes" with the screen's reload.
// Put it over the Flickable, filling the same area.
Item {
    id: root

    required property Flickable flickable
    property bool refreshing: false
    property real threshold: 72
    signal refresh()

    readonly property real pull: flickable ? Math.max(0, -flickable.verticalOvershoot) : 0
    // Armed while a drag holds the content far enough down.
    property bool armed: false

    clip: true

    Connections {
        target: root.flickable
        function onVerticalOvershootChanged() {
            if (root.flickable.dragging)
                root.armed = root.pull >= root.threshold
        }
        function onDraggingChanged() {
            if (!root.flickable.dragging && root.armed) {
                root.armed = false
                root.refresh()
            }
        }
    }

    Rectangle {
        id: bubble
        objectName: "refreshIndicator"
        width: 40
        height: 40
        radius: 20
        anchors.horizontalCenter: parent.horizontalCenter
        color: AppTheme.surfaceContainerHigh
        border.width: 1
        border.color: AppTheme.border
        visible: y > -height
        y: root.refreshing ? 16 : Math.min(root.pull, root.threshold + 24) - height
        Behavior on y {
            enabled: !root.flickable || !root.flickable.dragging
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }

        KSpinner {
            anchors.centerIn: parent
            size: 22
            strokeWidth: 2.5
            visible: root.refreshing
        }
        KIcon {
            anchors.centerIn: parent
            visible: !root.refreshing
            name: "refresh_round"
            size: 22
            color: AppTheme.primary
            opacity: root.armed ? 1 : 0.55
            rotation: Math.min(1, root.pull / root.threshold) * 270
        }
    }
}
