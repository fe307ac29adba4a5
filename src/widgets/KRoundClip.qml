import QtQuick
import Qt5Compat.GraphicalEffects
import Kivora

// Clips its content to a rectangle with rounded corners, anti-aliased. A
// radius of 0 leaves the content unclipped.
Item {
    id: root

    property real radius: 0
    default property alias content: box.data

    Item {
        id: box
        anchors.fill: parent
        layer.enabled: root.radius > 0
        layer.effect: OpacityMask { maskSource: mask }
    }
    Rectangle {
        id: mask
        width: root.width
        height: root.height
        radius: root.radius
        visible: false
    }
}
