import QtQuick
import QtTest
import Kivora

// The ink of a control on white: nothing at rest, a tint while hovered, and
// a response to a press, on whichever scene graph runs the test. Without a
// GPU the press deepens the flat layer; with one it is Material's wave.
Item {
    id: root
    width: 240
    height: 120

    Component {
        id: inkComponent
        Rectangle {
            property alias ink: ink
            width: 200
            height: 80
            color: "white"
            KInk {
                id: ink
                anchors.fill: parent
                clipRadius: 12
                color: Qt.rgba(0, 0, 0, 0.12)
            }
        }
    }

    TestCase {
        name: "Ink"
        when: windowShown

        readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software

        // The red channel in the middle of the box, and at a corner that
        // the rounding leaves outside the ink.
        function middle(box) {
            return grabImage(box).red(100, 40)
        }
        function corner(box) {
            return grabImage(box).red(1, 1)
        }

        function test_tintFollowsTheControl() {
            const box = createTemporaryObject(inkComponent, root)
            waitForRendering(box)
            compare(middle(box), 255)

            box.ink.active = true
            tryVerify(() => middle(box) < 235, 2000, "a hovered control is tinted")
            const hovered = middle(box)
            compare(corner(box), 255)

            box.ink.pressed = true
            if (software)
                tryVerify(() => middle(box) < hovered - 5, 2000, "a press deepens the tint")
            else
                tryVerify(() => middle(box) < hovered, 2000, "a press shows its wave")

            box.ink.pressed = false
            box.ink.active = false
            tryVerify(() => middle(box) === 255, 3000, "the ink goes once the control is left")
        }
    }
}
