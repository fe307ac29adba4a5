import QtQuick
import QtQuick.Controls
import QtTest
import Kivora

// The share sheet as the reader sees it: its title and six buttons in
// order, and what copying the link and "المزيد" do: count a share, close
// the sheet and say what happened in the message bar.
Item {
    id: window
    width: 600
    height: 700
    readonly property Item overlay: Overlay.overlay
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    ShareSheet { id: sheet }
    SignalSpy { id: shares; target: sheet; signalName: "shared" }

    TestCase {
        name: "ShareSheet"
        when: windowShown

        function item(name) {
            const found = findChild(sheet.contentItem, name)
            verify(found, "no item named " + name)
            return found
        }
        function snackText() {
            return findChild(window.overlay, "snackText")
        }

        function init() {
            shares.clear()
            sheet.open()
            tryCompare(sheet, "opened", true)
        }
        function cleanup() {
            sheet.close()
            tryCompare(sheet, "visible", false)
        }

        function test_buttons() {
            compare(item("shareTitle").text, "شارك هذا الخبر")
            const labels = []
            for (let i = 0; i < 4; ++i)
                labels.push(item("channel" + i).text)
            labels.push(item("copyLink").text, item("more").text)
            compare(labels, ["واتساب", "فيسبوك", "إكس", "تيليغرام", "نسخ الرابط", "المزيد"])
            // In reading order: the first at the start (right) edge.
            const first = item("channel0").mapToItem(null, 0, 0).x
            const second = item("channel1").mapToItem(null, 0, 0).x
            verify(first > second, first + " should be right of " + second)
            compare(item("channel0").width, 74)
        }

        function test_actions_data() {
            return [
                { tag: "copy the link", button: "copyLink", message: "تم نسخ الرابط" },
                { tag: "the system's sharing", button: "more", message: "نُسخ العنوان والرابط، الصقهما حيث تريد مشاركتهما" },
            ]
        }
        function test_actions(data) {
            mouseClick(item(data.button))
            compare(shares.count, 1)
            tryCompare(sheet, "visible", false)
            tryVerify(() => snackText() && snackText().text === data.message)
        }
    }
}
