import QtQuick
import QtQuick.Controls
import Kivora

// The list of a paged article screen (a feed, the search results): one
// ArticleListTile per article with a divider indented 14 from the start edge
// after each, then a footer that spins while pages remain and otherwise
// shows `endText`. Scrolling within 700 px of the end asks `paged` for the
// next page.
ListView {
    id: list

    required property var paged     // a FeedScreenState or SearchScreenState
    property string endText

    model: paged.items
    Accessible.role: Accessible.List
    Accessible.name: "المقالات"
    KeyboardList { view: list }
    boundsBehavior: Flickable.DragAndOvershootBounds
    reuseItems: true
    ScrollBar.vertical: ScrollBar {}

    function _checkEnd() {
        if (visible)
            paged.onScroll(contentY - originY, Math.max(0, contentHeight - height))
    }
    onContentYChanged: _checkEnd()
    // A page that does not fill a tall window would otherwise wait for a
    // scroll movement that cannot happen.
    onContentHeightChanged: _checkEnd()
    onHeightChanged: _checkEnd()

    delegate: Column {
        id: row
        required property var article
        width: ListView.view.width

        ArticleListTile {
            width: parent.width
            article: row.article
        }
        KDivider {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: parent.right
            height: 1
        }
    }

    footer: Item {
        objectName: "listFooter"
        width: ListView.view ? ListView.view.width : 0
        height: 16 + (list.paged.hasMore ? spinner.implicitHeight : endLabel.implicitHeight) + 16

        KSpinner {
            id: spinner
            objectName: "footerSpinner"
            anchors.centerIn: parent
            visible: list.paged.hasMore
        }
        KLabel {
            id: endLabel
            objectName: "footerText"
            anchors.centerIn: parent
            visible: !list.paged.hasMore
            text: list.endText
            font: AppTheme.labelMedium
            color: AppTheme.onSurface
        }
    }
}
