import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// The home tab: the headlines ticker over one scrolling page of the breaking
// news, the featured stories, the radio card and the latest articles, loaded
// page by page as the reader scrolls. Pull down at the top (or press F5) to
// load it again.
Page {
    id: page
    objectName: "homeScreen"
    Accessible.name: "الرئيسية"

    // For tests and the screenshots.
    readonly property alias homeState: home
    readonly property Item list: body.item ? body.item.list : null
    // The first answer from the site has come, or the attempt has ended.
    readonly property bool settled: !home.loading && !home.updating

    HomeScreenState {
        id: home
        Component.onCompleted: load()
    }

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        scrolledUnder: page.list !== null && page.list.contentY - page.list.originY > 0
        titleContent: Row {
            spacing: 8
            Rectangle {
                width: 30
                height: 30
                radius: 8
                color: AppTheme.primary
                KLabel {
                    anchors.centerIn: parent
                    text: "ك"
                    font.family: AppTheme.titleFamily
                    font.weight: 800
                    font.pixelSize: 18
                    color: AppTheme.onBrand
                }
            }
            KLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: "كيفورا"
                font.family: AppTheme.titleFamily
                font.weight: 800
                font.pixelSize: 22
                color: AppTheme.onSurface
            }
        }
    }

    // The refresh shortcut's action.
    function refresh() {
        if (!home.loading && !home.updating)
            home.load()
    }

    KLoading {
        objectName: "homeLoading"
        anchors.fill: parent
        visible: home.loading
        message: "جارٍ تحميل الأخبار…"
    }
    KError {
        objectName: "homeError"
        anchors.fill: parent
        visible: !home.loading && home.error !== ""
        message: home.error
        onRetry: home.load()
    }
    KEmpty {
        objectName: "homeEmpty"
        anchors.fill: parent
        visible: !home.loading && home.error === "" && home.items.count === 0
        message: "لا توجد أخبار حاليًا."
        icon: "inbox_outlined"
    }

    // The loaded page; it gives way to the loading view on every refresh and
    // starts again at the top.
    Loader {
        id: body
        anchors.fill: parent
        active: !home.loading && home.error === "" && home.items.count > 0
        // Start-up timing (benchmarks only): the first page is on screen,
        // and whether it came from the store (a second launch).
        onLoaded: {
            StartupTrace.markAfterNextFrame("home-list")
            if (home.fromStore)
                StartupTrace.markAfterNextFrame("home-list-stored")
        }
        sourceComponent: ColumnLayout {
            readonly property alias list: list
            spacing: 0

            OfflineBar {
                Layout.fillWidth: true
                visible: home.offline
                busy: home.updating
                message: home.offlineMessage
                onRetry: home.load()
            }

            HeadlinesTicker {
                objectName: "headlinesTicker"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                articles: home.articles
            }

            ListView {
                id: list
                objectName: "homeList"
                Accessible.role: Accessible.List
                Accessible.name: "الأخبار"
                KeyboardList { view: list }
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: home.rows
                bottomMargin: 24
                // Rows beyond the window's edge are built once the list's
                // first frame is on screen.
                cacheBuffer: listFrame.painted ? 1200 : 0
                FirstFrame { id: listFrame; window: list.Window.window }
                boundsBehavior: Flickable.DragAndOvershootBounds

                function _checkEnd() {
                    if (visible)
                        home.onScroll(contentY - originY, contentHeight + bottomMargin - height)
                }
                onContentYChanged: _checkEnd()
                // A first page that does not fill a tall window would
                // otherwise wait for a scroll movement that cannot happen;
                // one that arrived while another tab was shown, for the
                // reader's return.
                // (Once the list has settled: these change while it is
                // being built.)
                onContentHeightChanged: Qt.callLater(_checkEnd)
                onHeightChanged: Qt.callLater(_checkEnd)
                onVisibleChanged: Qt.callLater(_checkEnd)

                ScrollBar.vertical: ScrollBar {}

                delegate: Loader {
                    id: row

                    required property int index
                    required property int kind
                    required property var article
                    required property string title
                    required property bool live
                    required property bool ended

                    width: ListView.view.width
                    sourceComponent: {
                        switch (kind) {
                        case HomeRowKind.Breaking: return breakingRow
                        case HomeRowKind.Header: return headerRow
                        case HomeRowKind.Gallery: return galleryRow
                        case HomeRowKind.Gap: return gapRow
                        case HomeRowKind.Featured: return featuredRow
                        case HomeRowKind.Tile: return tileRow
                        case HomeRowKind.Radio: return radioRow
                        case HomeRowKind.LatestTile: return latestRow
                        case HomeRowKind.Footer: return footerRow
                        }
                        return null
                    }

                    Component {
                        id: breakingRow
                        Item {
                            implicitHeight: banner.implicitHeight + 12
                            BreakingNewsBanner {
                                id: banner
                                objectName: "breakingBanner"
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 16
                                anchors.topMargin: 12
                                article: row.article
                                onDismissed: home.dismissBreaking()
                            }
                        }
                    }
                    Component {
                        id: headerRow
                        SectionHeader { title: row.title; live: row.live }
                    }
                    Component {
                        id: galleryRow
                        Item {
                            implicitHeight: carousel.implicitHeight
                            GalleryCarousel {
                                id: carousel
                                objectName: "galleryCarousel"
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                articles: home.articles
                            }
                        }
                    }
                    Component {
                        id: gapRow
                        Item { implicitHeight: 8 }
                    }
                    Component {
                        id: featuredRow
                        Item {
                            implicitHeight: card.implicitHeight + 8
                            ArticleCard {
                                id: card
                                objectName: "featuredCard"
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                article: row.article
                                showExcerpt: true
                                large: true
                            }
                        }
                    }
                    Component {
                        id: tileRow
                        // Clipped: the hover ripple of a tile has no edge of its own.
                        ArticleListTile { objectName: "topTile"; article: row.article; clip: true }
                    }
                    Component {
                        id: radioRow
                        Item {
                            implicitHeight: radioCard.implicitHeight
                            RadioCard {
                                id: radioCard
                                objectName: "homeRadioCard"
                                anchors.left: parent.left
                                anchors.right: parent.right
                            }
                        }
                    }
                    Component {
                        id: latestRow
                        Column {
                            clip: true
                            ArticleListTile {
                                objectName: "latestTile"
                                width: parent.width
                                article: row.article
                            }
                            KDivider {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.leftMargin: 14
                            }
                        }
                    }
                    Component {
                        id: footerRow
                        Item {
                            objectName: "homeFooter"
                            implicitHeight: (row.ended ? endText.implicitHeight : spinner.implicitHeight) + 32
                            KSpinner {
                                id: spinner
                                anchors.centerIn: parent
                                visible: !row.ended
                            }
                            KLabel {
                                id: endText
                                objectName: "endText"
                                anchors.centerIn: parent
                                visible: row.ended
                                text: "انتهت الأخبار"
                                font: AppTheme.labelMedium
                                color: AppTheme.onSurfaceVariant
                            }
                        }
                    }
                }

                // Over the list itself, not its content: it stays at the top.
                PullToRefresh {
                    parent: list
                    anchors.fill: parent
                    flickable: list
                    onRefresh: home.load()
                }
            }
        }
    }

    // A section title of the home list: a short bar in the primary colour,
    // the title and, for live sections, a red "مباشر" badge.
    component SectionHeader: Item {
        id: sectionHeader

        property string title
        property bool live: false

        implicitHeight: headerLine.implicitHeight + 18 + 8

        Row {
            id: headerLine
            objectName: "sectionHeader"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.top: parent.top
            anchors.topMargin: 18
            spacing: 8

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 4
                height: 20
                radius: 2
                color: AppTheme.primary
            }
            KLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: sectionHeader.title
                font.family: AppTheme.titleFamily
                font.weight: 800
                font.pixelSize: 19
                color: AppTheme.onSurface
                Accessible.role: Accessible.Heading
            }
            Rectangle {
                objectName: "liveBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: sectionHeader.live
                width: liveText.implicitWidth + 16
                height: liveText.implicitHeight + 4
                radius: 20
                color: AppTheme.alert
                KLabel {
                    id: liveText
                    anchors.centerIn: parent
                    text: "مباشر"
                    font.family: AppTheme.textFamily
                    font.weight: Font.Bold
                    font.pixelSize: 10
                    color: AppTheme.onBrand
                }
            }
        }
    }
}
