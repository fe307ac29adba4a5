import QtQuick
import QtQuick.Controls.Material.impl

// The ink response of a control: Material's hover layer and press wave,
// built only while the control is hovered, focused or pressed (and for the
// wave's fade after). An idle control holds no ripple: a list of a hundred
// rows would otherwise keep a hundred, and the software scene graph keeps
// each finished wave's picture for as long as its ripple lives.
Item {
    id: root

    property bool pressed: false
    property bool active: false
    property Item anchor: null
    property color color
    property real clipRadius: 0

    readonly property bool engaged: active || pressed
    onEngagedChanged: if (!engaged) fading.restart()

    Timer {
        id: fading
        interval: 1000
    }

    Loader {
        anchors.fill: parent
        active: root.engaged || fading.running
        sourceComponent: Ripple {
            clipRadius: root.clipRadius
            pressed: root.pressed
            anchor: root.anchor
            active: root.active
            color: root.color
        }
    }
}
