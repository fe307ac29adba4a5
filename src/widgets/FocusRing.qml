import QtQuick
import Kivora

// The keyboard focus indicator: a 3 px ring in the theme's focus colour,
// drawn 2 px outside the shape of the item it belongs to, while that item
// has active focus and the reader is on the keyboard. Declare it as a child
// of the control (it follows its parent) and give it the control's corner
// radius. Inside a clipping list, set `offset` negative so the ring stays
// visible at the list's edges.
Rectangle {
    id: ring

    property real targetRadius: 0
    property real offset: 2
    property bool focused: parent !== null && parent.activeFocus

    readonly property real thickness: 3
    readonly property bool shown: focused && KeyboardFocus.active

    objectName: "focusRing"
    x: -offset - thickness
    y: -offset - thickness
    width: parent ? parent.width + 2 * (offset + thickness) : 0
    height: parent ? parent.height + 2 * (offset + thickness) : 0
    z: 1000
    radius: targetRadius > 0 ? targetRadius + offset + thickness : 0
    color: "transparent"
    border.width: thickness
    border.color: AppTheme.secondary
    visible: shown
    Accessible.ignored: true
}
