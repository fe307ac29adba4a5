import QtQuick
import Kivora

// The theme's card: surface colour, no elevation, corners rounded 16, a 1 px
// border, the content clipped to the rounded shape.
Item {
    id: root

    property real radius: 16
    default property alias content: clip.content

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: AppTheme.surface
    }
    KRoundClip {
        id: clip
        anchors.fill: parent
        radius: root.radius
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
