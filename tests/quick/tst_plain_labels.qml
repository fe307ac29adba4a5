import QtQuick
import QtQuick.Controls
import QtTest
import Kivora

// A name from the reader or the site in the app's small labels: a chip's
// remove button names the chip with its text set apart by isolates, and the
// button's tool tip shows that name as written, markup and all.
Item {
    id: root
    width: 480
    height: 320
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    KChip {
        id: chip
        x: 200
        y: 200
        text: "<b>news</b>!"
        deletable: true
    }
    TextMetrics {
        id: written
    }

    TestCase {
        name: "PlainLabels"
        when: windowShown

        function removeButton() {
            const button = findChild(chip, "removeButton")
            verify(button)
            return button
        }

        function test_removeButtonSetsTheNameApart() {
            compare(removeButton().text, "إزالة \u2068<b>news</b>!\u2069")
        }

        function test_toolTipShowsTheNameAsWritten() {
            const button = removeButton()
            mouseMove(button, button.width / 2, button.height / 2)
            const loader = findChild(button, "toolTipLoader")
            verify(loader)
            tryVerify(() => loader.item && loader.item.visible, 5000)
            const label = loader.item.contentItem
            compare(label.text, button.text)
            compare(label.textFormat, Text.PlainText)
            // Every character laid out: read as markup, the tags would vanish.
            written.font = label.font
            written.text = label.text
            fuzzyCompare(label.implicitWidth, written.advanceWidth, 2)
            mouseMove(root, 10, 10)
            tryVerify(() => !loader.item)
        }
    }
}
