import QtQuick
import QtQuick.Controls
import QtTest
import Kivora

// The root screen in a real window: rail or bottom bar by width, taps on
// either, the mini radio bar's place and its open action, tabs kept alive.
Item {
    id: root
    width: 1000
    height: 640
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    RootScaffold {
        id: scaffold
        anchors.fill: parent
    }

    Component {
        id: fakeMiniBar
        Rectangle {
            objectName: "fakeMiniBar"
            signal open()
            implicitHeight: 52
            color: "#1D4ED8"
            MouseArea { anchors.fill: parent; onClicked: parent.open() }
        }
    }

    TestCase {
        name: "RootScaffold"
        when: windowShown

        function item(name) {
            const found = findChild(scaffold, name)
            verify(found, "no item named " + name)
            return found
        }
        function rectOf(it) {
            const p = it.mapToItem(scaffold, 0, 0)
            return { left: p.x, right: p.x + it.width, top: p.y, bottom: p.y + it.height }
        }

        function init() {
            scaffold.miniRadioBar = null
            root.width = 1000
            tryVerify(() => scaffold.tabsBuilt, 10000)
            item("navBarItem0") // built in either layout
        }

        function test_layout_data() {
            return [
                { tag: "720 uses the rail", width: 720, wide: true },
                { tag: "719 uses the bottom bar", width: 719, wide: false },
                { tag: "wide window", width: 1000, wide: true },
                { tag: "narrow window", width: 400, wide: false },
            ]
        }
        function test_layout(data) {
            root.width = data.width
            waitForRendering(scaffold)
            const rail = item("navigationRail")
            const bar = item("bottomBar")
            const content = item("content")
            compare(scaffold.wide, data.wide)
            compare(rail.visible, data.wide)
            compare(item("railDivider").visible, data.wide)
            compare(bar.visible, !data.wide)
            if (data.wide) {
                // At the start edge, which is the right one; the divider
                // beside it and the content filling the rest.
                const r = rectOf(rail), d = rectOf(item("railDivider")), c = rectOf(content)
                compare(r.right, scaffold.width)
                compare(d.right, r.left)
                compare(d.right - d.left, 1)
                compare(c.left, 0)
                compare(c.right, d.left)
                compare(c.bottom, scaffold.height)
            } else {
                const b = rectOf(bar), c = rectOf(content)
                compare(b.bottom, scaffold.height)
                compare(b.right - b.left, scaffold.width)
                compare(b.bottom - b.top, 64)
                compare(c.bottom, b.top)
                compare(c.right - c.left, scaffold.width)
                // The first destination is at the start (right) edge.
                // (after the bar's row has been laid out at the new width)
                tryVerify(() => rectOf(item("navBarItem0")).left > rectOf(item("navBarItem4")).left, 2000)
            }
        }

        function test_taps_data() {
            return [
                { tag: "rail", width: 900, prefix: "railItem" },
                { tag: "bottom bar", width: 500, prefix: "navBarItem" },
            ]
        }
        function test_taps(data) {
            root.width = data.width
            waitForRendering(scaffold)
            const screens = ["homeScreen", "sectionsScreen", "radioScreen", "searchScreen", "accountScreen"]
            const labels = ["الرئيسية", "الأقسام", "الراديو", "بحث", "حسابي"]
            for (const index of [3, 1, 4, 2, 0]) {
                const target = item(data.prefix + index)
                compare(target.Accessible.name, labels[index])
                mouseClick(target)
                compare(scaffold.currentIndex, index)
                for (let other = 0; other < 5; ++other)
                    compare(item(screens[other]).visible, other === index, screens[other])
            }
        }

        function test_tabsStayAliveAcrossLayouts() {
            const search = item("searchScreen")
            mouseClick(item("railItem3"))
            root.width = 600
            waitForRendering(scaffold)
            compare(scaffold.currentIndex, 3)
            verify(item("searchScreen") === search)
            compare(item("tabs").count, 5)
            mouseClick(item("navBarItem0"))
            root.width = 1000
            compare(scaffold.currentIndex, 0)
            verify(item("searchScreen") === search)
        }

        function test_miniRadioBar_data() {
            return [
                { tag: "wide: spans the content only", width: 900 },
                { tag: "narrow: above the bottom bar", width: 500 },
            ]
        }
        function test_miniRadioBar(data) {
            root.width = data.width
            scaffold.miniRadioBar = fakeMiniBar
            waitForRendering(scaffold)
            const bar = item("fakeMiniBar")
            // The column gives the slot its height on its next layout pass.
            tryVerify(() => rectOf(bar).bottom - rectOf(bar).top === 52
                            && rectOf(bar).top === rectOf(item("tabs")).bottom, 2000)
            const b = rectOf(bar), tabs = rectOf(item("tabs"))
            compare(b.bottom - b.top, 52)
            compare(b.top, tabs.bottom)
            compare(b.left, 0)
            if (scaffold.wide) {
                compare(b.right, rectOf(item("railDivider")).left)
                compare(b.bottom, scaffold.height)
            } else {
                compare(b.right, scaffold.width)
                compare(b.bottom, rectOf(item("bottomBar")).top)
            }
            // Tapping it opens the radio tab, from any tab.
            mouseClick(item(scaffold.wide ? "railItem3" : "navBarItem3"))
            mouseClick(bar)
            compare(scaffold.currentIndex, 2)
            mouseClick(item(scaffold.wide ? "railItem0" : "navBarItem0"))
        }

        // Keyboard focus follows the right-to-left reading order: the rail
        // (at the right) top to bottom, then the tab's content.
        function test_tabOrder() {
            root.width = 900
            waitForRendering(scaffold)
            mouseClick(item("railItem4")) // a tab with controls: the account tab
            item("railItem0").forceActiveFocus(Qt.TabFocusReason)
            for (let index = 1; index < 5; ++index) {
                keyClick(Qt.Key_Tab)
                verify(item("railItem" + index).activeFocus, "rail item " + index)
            }
            // Then the content, its first (rightmost) control first.
            const controls = ["loginButton", "registerButton", "segment0", "segment1", "segment2",
                              "savedEntry", "optionsEntry", "siteEntry", "aboutEntry"]
            for (const name of controls) {
                keyClick(Qt.Key_Tab)
                verify(item(name).activeFocus, name)
            }
            verify(rectOf(item("loginButton")).left > rectOf(item("registerButton")).left)
            verify(rectOf(item("segment0")).left > rectOf(item("segment1")).left)
            // Past the content, back to the rail: the hidden bottom bar is skipped.
            keyClick(Qt.Key_Tab)
            verify(item("railItem0").activeFocus)
            mouseClick(item("railItem0"))
        }

        function test_noMiniRadioBarTakesNoSpace() {
            waitForRendering(scaffold)
            compare(item("miniRadioSlot").height, 0)
            compare(rectOf(item("tabs")).bottom, scaffold.height)
        }
    }
}
