import QtQuick
import QtQuick.Controls
import Kivora

// The articles of one category, tag or author (Nav.term, Nav.author), newest
// first; further pages load as the reader nears the end. The page's own
// `title` is the app bar's; a filter that does not apply is 0.
Page {
    id: page
    objectName: "feedScreen"
    Accessible.name: title

    // The refresh shortcut's action.
    function refresh() { feed.load() }

    property real categoryId: 0
    property real tagId: 0
    property real authorId: 0
    readonly property alias screenState: feed

    FeedScreenState {
        id: feed
        title: page.title
        categoryId: page.categoryId
        tagId: page.tagId
        authorId: page.authorId
        Component.onCompleted: load()
    }

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: page.title
        showBack: true
        scrolledUnder: list.visible && !list.atYBeginning
    }

    KLoading {
        objectName: "feedLoading"
        anchors.fill: parent
        visible: feed.loading
    }
    KError {
        objectName: "feedError"
        anchors.fill: parent
        visible: !feed.loading && feed.error !== ""
        message: feed.error
        onRetry: feed.load()
    }
    KEmpty {
        objectName: "feedEmpty"
        anchors.fill: parent
        visible: !feed.loading && feed.error === "" && feed.items.count === 0
        message: "لا توجد مقالات هنا."
        icon: "article_outlined"
    }

    PagedArticleList {
        id: list
        objectName: "feedList"
        anchors.fill: parent
        visible: !feed.loading && feed.error === "" && feed.items.count > 0
        paged: feed
        endText: "انتهت النتائج"
    }
    PullToRefresh {
        anchors.fill: list
        flickable: list
        enabled: list.visible
        onRefresh: feed.load()
    }
}
