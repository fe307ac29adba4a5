import QtQuick
import Kivora

// The theme's card: surface colour, no elevation, corners rounded 16, a 1 px
// border, the content clipped to the card's box. What reaches a corner rounds
// itself (a picture at the top: KImage with topCornersOnly), so the card
// needs no layer.
Item {
    id: root

    property real radius: 16
    default property alias content: clip.data

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: AppTheme.surface
    }
    Item {
        id: clip
        anchors.fill: parent
        clip: true
    }
    // Over the content, so that a picture at the edge does not hide it.
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: AppTheme.border
    }
}
