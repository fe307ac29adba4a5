import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// The sections tab: the site's categories as a grid of tiles with their
// article counts. A tile opens the category's feed. The grid stays on
// screen while a refresh runs; a failed load shows the error view.
Page {
    id: page
    objectName: "sectionsScreen"
    Accessible.name: "الأقسام"

    // The refresh shortcut's action.
    function refresh() { sections.load() }

    readonly property alias screenState: sections

    SectionsScreenState {
        id: sections
        Component.onCompleted: load()
    }

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: "الأقسام"
        scrolledUnder: grid.visible && !grid.atYBeginning
    }

    KError {
        objectName: "sectionsError"
        anchors.fill: parent
        visible: sections.error !== ""
        message: sections.error
        onRetry: sections.load()
    }
    KLoading {
        objectName: "sectionsLoading"
        anchors.fill: parent
        visible: sections.error === "" && !sections.loaded
    }
    KEmpty {
        objectName: "sectionsEmpty"
        anchors.fill: parent
        visible: sections.error === "" && sections.loaded && grid.count === 0
        message: "لا أقسام."
        icon: "inbox_outlined"
    }

    OfflineBar {
        id: offlineBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: implicitHeight
        visible: sections.offline && grid.visible
        busy: sections.loading
        message: sections.offlineMessage
        onRetry: sections.load()
    }

    GridView {
        id: grid
        objectName: "sectionsGrid"
        Accessible.role: Accessible.List
        Accessible.name: "الأقسام"
        KeyboardList { view: grid; columns: grid.columns }

        // Tiles at most 240 wide with 10 between them in both directions.
        // Each cell is a tile and one gap (after it, toward the end edge and
        // below), so the end and bottom margins take one gap less. Whole
        // pixels, so that the view never counts one column less.
        readonly property real gap: 10
        readonly property real edge: 12
        readonly property real usable: page.width - 2 * edge
        readonly property int columns: sections.columnsFor(usable)
        readonly property real tileWidth: Math.floor((usable - gap * (columns - 1)) / columns)
        readonly property real tileHeight: tileWidth / 2.4

        anchors.fill: parent
        anchors.topMargin: offlineBar.height
        anchors.leftMargin: edge
        anchors.rightMargin: edge - gap
        visible: sections.error === "" && sections.loaded && count > 0
        topMargin: edge
        bottomMargin: edge - gap
        cellWidth: tileWidth + gap
        cellHeight: tileHeight + gap
        model: sections.loaded ? sections.categories : []
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            required property var modelData
            width: grid.cellWidth
            height: grid.cellHeight

            CategoryTile {
                anchors.left: parent.left // the start edge: mirrored to the right
                anchors.top: parent.top
                width: grid.tileWidth
                height: grid.tileHeight
                term: parent.modelData
            }
        }
    }

    PullToRefresh {
        anchors.fill: grid
        flickable: grid
        enabled: grid.visible
        refreshing: sections.loading && sections.loaded
        onRefresh: sections.load()
    }

    component CategoryTile: AbstractButton {
        id: tile
        objectName: "categoryTile"

        required property var term

        text: term.name
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: term.name + "، " + term.count + " مقال"
        Accessible.onPressAction: clicked()
        FocusRing { targetRadius: 14 }
        leftPadding: 14
        rightPadding: 10
        onClicked: Nav.term(term)

        background: Rectangle {
            radius: 14
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.border
            KInk {
                anchors.fill: parent
                clipRadius: 14
                pressed: tile.pressed
                anchor: tile
                active: tile.down || tile.visualFocus || tile.hovered
                color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.08)
            }
        }
        contentItem: RowLayout {
            spacing: 0

            Rectangle {
                objectName: "accentBar"
                Layout.preferredWidth: 4
                Layout.preferredHeight: 32
                radius: 2
                color: AppTheme.brand
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 10
                Layout.alignment: Qt.AlignVCenter
                spacing: 2

                KLabel {
                    objectName: "name"
                    Layout.fillWidth: true
                    text: tile.term.name
                    font.family: AppTheme.titleFamily
                    font.weight: 800
                    font.pixelSize: 15
                    color: AppTheme.onSurface
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
                KLabel {
                    objectName: "count"
                    Layout.fillWidth: true
                    text: tile.term.count + " مقال"
                    font: AppTheme.labelSmall
                    color: AppTheme.onSurfaceVariant
                    horizontalAlignment: Text.AlignLeft
                }
            }
            KIcon {
                Layout.alignment: Qt.AlignVCenter
                name: "chevron_left_round"
                size: 22
                color: AppTheme.onSurfaceVariant
            }
        }
    }
}
