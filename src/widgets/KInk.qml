import QtQuick
import QtQuick.Controls.Material.impl

// The ink response of a control: a hover layer and a press response, built
// only while the control is hovered, focused or pressed (and for their fade
// after). An idle control holds no ripple: a list of a hundred rows would
// otherwise keep a hundred.
//
// With a GPU it is Material's ripple, hover layer and press wave. On the
// software scene graph the wave would cost far more than it shows: its
// circle is drawn again, antialiased, into a picture as large as the wave at
// every frame of it, and the last picture is kept while the ripple lives
// (half a megabyte for a wave across a list row). There the ink is a flat
// layer in the control's shape instead: the colour while hovered or
// focused, deeper while pressed.
Item {
    id: root

    property bool pressed: false
    property bool active: false
    property Item anchor: null
    property color color
    property real clipRadius: 0

    readonly property bool engaged: active || pressed
    readonly property bool _flat: GraphicsInfo.api === GraphicsInfo.Software
    onEngagedChanged: if (!engaged) fading.restart()

    Timer {
        id: fading
        interval: 1000
    }

    Loader {
        anchors.fill: parent
        active: !root._flat && (root.engaged || fading.running)
        sourceComponent: Ripple {
            clipRadius: root.clipRadius
            pressed: root.pressed
            anchor: root.anchor
            active: root.active
            color: root.color
        }
    }

    Rectangle {
        objectName: "inkLayer"
        anchors.fill: parent
        visible: root._flat && opacity > 0
        radius: root.clipRadius
        color: root.pressed ? Qt.rgba(root.color.r, root.color.g, root.color.b, Math.min(1, root.color.a * 1.6))
                            : root.color
        opacity: root._flat && root.engaged ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 150 }
        }
    }
}
