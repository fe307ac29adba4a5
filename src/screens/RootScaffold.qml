import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// The root screen: the five tabs, kept alive once built, with a side rail at the start (right) edge from 720 px of width and a bottom
// navigation bar below that; the mini radio bar sits under the tabs.
Page {
    id: root
    objectName: "rootScaffold"

    // The mini radio bar. Its item decides itself whether it takes any space
    // (implicitHeight) and emits open() to show the radio tab.
    property Component miniRadioBar: null
    readonly property int currentIndex: scaffold.index
    readonly property bool wide: scaffold.wide
    // The tab in sight.
    readonly property Item currentTab: [homeTab, sectionsSlot.item, radioSlot.item, searchSlot.item,
                                        accountSlot.item][scaffold.index] ?? null
    // Every tab exists (the ones out of sight are built after the first frame).
    readonly property bool tabsBuilt: !!sectionsSlot.item && !!radioSlot.item && !!searchSlot.item
                                      && !!accountSlot.item

    RootScaffoldState {
        id: scaffold
        width: root.width
        window: root.Window.window
        homeSettled: homeTab.settled
    }

    // Ctrl+1 … Ctrl+5: back to this screen if pages are pushed over it, and
    // that tab. Ctrl+F: the search tab, the cursor in its field.
    function showTab(index) {
        if (root.StackView.view)
            root.StackView.view.pop(null)
        scaffold.select(index)
    }
    function showSearch() {
        showTab(RootScaffoldState.Search)
        if (searchSlot.item)
            searchSlot.item.focusField()
        else
            searchSlot.focusWhenBuilt = true
    }
    Instantiator {
        model: 5
        delegate: Shortcut {
            required property int index
            sequences: KeyboardShortcuts.tab(index + 1)
            onActivated: root.showTab(index)
        }
    }
    Shortcut {
        objectName: "searchShortcut"
        sequences: KeyboardShortcuts.search
        onActivated: root.showSearch()
    }

    background: Rectangle { color: AppTheme.pageBackground }

    // Declared first: in right-to-left reading order the rail comes before
    // the content, and the bottom bar after it.
    KNavigationRail {
        id: rail
        objectName: "navigationRail"
        visible: scaffold.wide
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        destinations: scaffold.destinations
        currentIndex: scaffold.index
        onSelected: index => scaffold.select(index)
    }
    KDivider {
        id: railDivider
        objectName: "railDivider"
        vertical: true
        visible: scaffold.wide
        anchors.left: rail.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
    }

    Item {
        id: content
        objectName: "content"
        anchors.left: scaffold.wide ? railDivider.right : parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: scaffold.wide ? parent.bottom : bottomBar.top

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            StackLayout {
                id: tabs
                objectName: "tabs"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: scaffold.index

                // Home is built with the window; the other tabs are built
                // between frames once home has its first answer (or when
                // chosen), so that the first frame waits for home alone and
                // home's request is not kept waiting by theirs. Their first
                // loads go out as they are built.
                HomeScreen { id: homeTab }
                TabSlot {
                    id: sectionsSlot
                    tab: RootScaffoldState.Sections
                    sourceComponent: Component { SectionsScreen {} }
                }
                TabSlot {
                    id: radioSlot
                    tab: RootScaffoldState.Radio
                    sourceComponent: Component { RadioScreen {} }
                }
                TabSlot {
                    id: searchSlot
                    tab: RootScaffoldState.Search
                    property bool focusWhenBuilt: false
                    sourceComponent: Component { SearchScreen {} }
                    onLoaded: if (focusWhenBuilt) item.focusField()
                }
                TabSlot {
                    id: accountSlot
                    tab: RootScaffoldState.Account
                    sourceComponent: Component { AccountScreen {} }
                }
            }
            Loader {
                id: miniRadioSlot
                objectName: "miniRadioSlot"
                Layout.fillWidth: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: root.miniRadioBar
            }
        }
        Connections {
            target: miniRadioSlot.item
            ignoreUnknownSignals: true
            function onOpen() { scaffold.openRadio() }
        }
    }

    KNavigationBar {
        id: bottomBar
        objectName: "bottomBar"
        visible: !scaffold.wide
        height: visible ? implicitHeight : 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        destinations: scaffold.destinations
        currentIndex: scaffold.index
        onSelected: index => scaffold.select(index)
    }

    component TabSlot: Loader {
        property int tab
        readonly property bool _due: scaffold.otherTabsDue || (scaffold.framePainted && scaffold.index === tab)
        // Once due, kept: a tab chosen early and left stays built. (Latched
        // apart from `active`, which would otherwise depend on itself.)
        property bool _wanted: false
        on_DueChanged: if (_due) _wanted = true
        Component.onCompleted: if (_due) _wanted = true
        objectName: "tabSlot"
        active: _wanted
        asynchronous: true
    }
}
