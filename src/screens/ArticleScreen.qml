import QtQuick
import QtQuick.Controls
import Kivora

// One article in full: picture, category, title, byline, body, tags,
// reactions, related articles of its category and the comments. Pushed
// with the article already loaded (`article`) or with its id alone
// (`articleId`), in which case it is fetched first. The loading view stays
// until the body is parsed (on a worker); a password-protected post asks
// for its password in place of the body.
Page {
    id: page

    property int articleId: 0
    property var article

    objectName: "articleScreen"
    Accessible.name: title !== "" ? title : "مقال"

    // The refresh shortcut's action.
    function refresh() { screen.retry() }
    title: screen.title

    ArticleScreenState { id: screen }

    Component.onCompleted: {
        if (page.article && page.article.isValid)
            screen.article = page.article
        screen.articleId = page.articleId
        screen.start()
    }

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: screen.title
        showBack: true
        scrolledUnder: bodyLoader.item && bodyLoader.item.contentY > 0

        KIconButton {
            objectName: "textSmaller"
            visible: screen.showsArticle
            enabled: screen.canShrinkText
            iconName: "text_decrease_round"
            text: "تصغير النص"
            onClicked: screen.shrinkText()
        }
        KIconButton {
            objectName: "textLarger"
            visible: screen.showsArticle
            enabled: screen.canGrowText
            iconName: "text_increase_round"
            text: "تكبير النص"
            onClicked: screen.growText()
        }
        KIconButton {
            objectName: "appBarSave"
            visible: screen.canSave
            iconName: screen.saved ? "bookmark_round" : "bookmark_border_round"
            color: screen.saved ? AppTheme.primary : AppTheme.onSurfaceVariant
            text: screen.saved ? "إزالة من المحفوظات" : "حفظ للقراءة لاحقًا"
            onClicked: screen.toggleSaved()
        }
        // Shares from here are not counted anywhere.
        KIconButton {
            objectName: "appBarShare"
            visible: screen.hasArticle
            iconName: "share_outlined"
            text: "مشاركة"
            onClicked: appBarSheet.open()
        }
    }

    ShareSheet {
        id: appBarSheet
        article: screen.article
    }

    // The text size, from anywhere on the screen.
    Shortcut {
        sequences: KeyboardShortcuts.textLarger
        enabled: page.StackView.view === null || page.StackView.status === StackView.Active
        onActivated: screen.growText()
    }
    Shortcut {
        sequences: KeyboardShortcuts.textSmaller
        enabled: page.StackView.view === null || page.StackView.status === StackView.Active
        onActivated: screen.shrinkText()
    }
    Shortcut {
        sequences: KeyboardShortcuts.textReset
        enabled: page.StackView.view === null || page.StackView.status === StackView.Active
        onActivated: screen.resetText()
    }

    OfflineBar {
        id: offlineBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: implicitHeight
        visible: screen.offline && screen.showsArticle
        message: screen.offlineMessage
        onRetry: screen.retry()
    }

    Loader {
        id: bodyLoader
        anchors.fill: parent
        anchors.topMargin: offlineBar.height
        sourceComponent: screen.error !== "" ? errorView
                       : !screen.showsArticle ? loadingView
                       : articleBody
    }

    Component {
        id: errorView
        KError {
            message: screen.error
            onRetry: screen.retry()
        }
    }
    Component {
        id: loadingView
        KLoading { message: "جارٍ تحميل المقال…" }
    }

    // A small fact of the byline: an icon of 14, a gap of 3 and the text;
    // 3 px of side padding make the chips 10 apart in a flow that keeps 4
    // between lines.
    component BylineChip: AbstractButton {
        id: chip
        property string iconName
        property color tint: AppTheme.onSurfaceVariant
        leftPadding: 3
        rightPadding: 3
        topPadding: 0
        bottomPadding: 0
        focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
        hoverEnabled: enabled
        Accessible.role: enabled ? Accessible.Link : Accessible.StaticText
        Accessible.name: text
        Accessible.onPressAction: clicked()
        FocusRing { targetRadius: 6 }
        background: null
        contentItem: Row {
            spacing: 3
            KIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.iconName
                size: 14
                color: chip.tint
            }
            KLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                font.family: AppTheme.labelMedium.family
                font.pixelSize: AppTheme.labelMedium.pixelSize
                font.weight: AppTheme.labelMedium.weight
                font.letterSpacing: AppTheme.labelMedium.letterSpacing
                font.underline: chip.enabled && chip.hovered
                color: chip.tint
            }
        }
    }

    // A password-protected post: the password, sent with one request for
    // the post, or the post on the site.
    Component {
        id: lockedBody
        Column {
            objectName: "lockedBody"
            spacing: 12
            topPadding: 8
            bottomPadding: 16

            // From the start edge, as the page reads (a Column leaves its
            // children at the left unless anchored).
            Row {
                anchors.left: parent.left
                spacing: 8
                KIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "lock_outlined"
                    size: 22
                    color: AppTheme.primary
                }
                KLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "lockedMessage"
                    text: "هذا المقال محمي بكلمة مرور"
                    font.family: AppTheme.textFamily
                    font.weight: Font.Bold
                    font.pixelSize: 17
                    color: AppTheme.onSurface
                }
            }
            KTextField {
                id: passwordField
                objectName: "passwordField"
                anchors.left: parent.left
                width: Math.min(parent.width, 420)
                label: "كلمة المرور"
                echoMode: TextInput.Password
                enabled: !screen.unlocking
                onAccepted: screen.unlock(text)
            }
            KLabel {
                objectName: "unlockError"
                width: parent.width
                visible: text !== ""
                text: screen.unlockError
                wrapMode: Text.Wrap
                font: AppTheme.bodyMedium
                color: AppTheme.error
            }
            Flow {
                width: parent.width
                spacing: 8
                KFilledButton {
                    objectName: "unlockButton"
                    text: "عرض المقال"
                    iconName: "lock_outlined"
                    enabled: !screen.unlocking
                    onClicked: screen.unlock(passwordField.text)
                }
                KTonalButton {
                    objectName: "openOnSite"
                    text: "افتح المقال على الموقع"
                    iconName: "open_in_new_round"
                    onClicked: screen.openOnSite()
                }
            }
        }
    }

    Component {
        id: articleBody

        Flickable {
            id: flick
            objectName: "articleBody"
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            readonly property var article: screen.article

            Column {
                id: content
                // Comfortable line lengths on wide windows.
                width: Math.min(flick.width, 860)
                x: (flick.width - width) / 2

                KImage {
                    objectName: "headerImage"
                    readonly property string address: screen.headerImageUrl
                    visible: address !== ""
                    width: parent.width
                    height: visible ? width * 9 / 16 : 0
                    url: address
                }

                Column {
                    id: main
                    x: 16
                    width: parent.width - 32
                    topPadding: 16
                    bottomPadding: 16
                    readonly property real innerWidth: width

                    Item {
                        width: main.innerWidth
                        height: chip.height
                        CategoryChip {
                            id: chip
                            objectName: "categoryChip"
                            anchors.left: parent.left // the start edge
                            article: flick.article
                        }
                    }
                    Item { width: 1; height: 10 }
                    KLabel {
                        objectName: "articleTitle"
                        width: main.innerWidth
                        text: flick.article.displayTitle
                        font.family: AppTheme.titleFamily
                        font.weight: 800
                        font.pixelSize: Math.round(23 * screen.textScale)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Math.round(font.pixelSize * 1.5)
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurface
                        Accessible.role: Accessible.Heading
                    }
                    Item { width: 1; height: 10 }
                    Flow {
                        objectName: "byline"
                        width: main.innerWidth + 6
                        // The chips' outer side padding sits outside the column.
                        x: -3
                        spacing: 4

                        BylineChip {
                            objectName: "authorChip"
                            visible: screen.authorLabel !== ""
                            iconName: "person_outline_round"
                            text: screen.authorLabel
                            onClicked: Nav.author(flick.article.authorId, flick.article.authorName)
                        }
                        BylineChip {
                            objectName: "dateChip"
                            enabled: false
                            iconName: "calendar_today_round"
                            text: screen.dateLabel
                        }
                        BylineChip {
                            objectName: "readingChip"
                            visible: screen.readingLabel !== ""
                            enabled: false
                            iconName: "schedule_round"
                            text: screen.readingLabel
                        }
                        BylineChip {
                            objectName: "sourceChip"
                            visible: screen.sourceLabel !== ""
                            iconName: "link_round"
                            tint: AppTheme.primary
                            text: screen.sourceLabel
                            onClicked: screen.openSource()
                        }
                    }
                    Item {
                        width: main.innerWidth
                        height: 24
                        KDivider { anchors.verticalCenter: parent.verticalCenter; width: parent.width }
                    }
                    ArticleContent {
                        objectName: "articleContent"
                        visible: !screen.locked
                        width: main.innerWidth
                        parsed: screen.body
                        link: flick.article.link
                        textScale: screen.textScale
                    }
                    // Made only while locked, so that the typed password
                    // goes with it once the body is open.
                    // Out of the column once open: a Loader keeps the size of
                    // what it last held.
                    Loader {
                        objectName: "lockedSlot"
                        width: main.innerWidth
                        active: screen.locked
                        visible: active
                        sourceComponent: lockedBody
                    }
                    Item { width: 1; height: 16; visible: tags.visible }
                    Flow {
                        id: tags
                        objectName: "tags"
                        width: main.innerWidth
                        visible: screen.tags.length > 0
                        spacing: 8
                        Repeater {
                            model: screen.tags
                            delegate: KChip {
                                required property var modelData
                                text: "#" + modelData.name
                                onClicked: Nav.term(modelData)
                            }
                        }
                    }
                    // Without tags the bar follows the body directly.
                    Item { width: 1; height: 12; visible: tags.visible }
                    // Reactions, views and shares are counted by the site.
                    KLabel {
                        objectName: "offlineNote"
                        width: main.innerWidth
                        visible: screen.offline
                        bottomPadding: 8
                        text: "التفاعلات والمشاركة والتعليقات تحتاج إلى الاتصال بالموقع."
                        wrapMode: Text.Wrap
                        font: AppTheme.bodyMedium
                        color: AppTheme.onSurfaceVariant
                    }
                    ReactionsBar {
                        objectName: "reactionsBar"
                        width: main.innerWidth
                        enabled: !screen.offline
                        opacity: enabled ? 1 : 0.5
                        article: flick.article
                    }
                }

                Column {
                    objectName: "related"
                    width: parent.width
                    visible: screen.related.count > 0

                    Item { width: 1; height: 8 }
                    KLabel {
                        x: 16
                        width: parent.width - 32
                        text: "مواضيع ذات صلة"
                        font.family: AppTheme.titleFamily
                        font.weight: 800
                        font.pixelSize: 18
                        color: AppTheme.onSurface
                        Accessible.role: Accessible.Heading
                    }
                    Item { width: 1; height: 8 }
                    ListView {
                        id: strip
                        objectName: "relatedStrip"
                        Accessible.role: Accessible.List
                        Accessible.name: "مقالات ذات صلة"
                        KeyboardList { view: strip; horizontal: true }
                        // 248 high, or as high as the tallest card needs so
                        // that no card cuts off its title or facts.
                        property real tallest: 0
                        width: parent.width
                        height: Math.max(248, tallest)
                        orientation: ListView.Horizontal
                        leftMargin: 12
                        rightMargin: 12
                        spacing: 4
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: screen.related
                        delegate: ArticleCard {
                            width: 260
                            height: strip.height
                            showExcerpt: false
                            large: false
                            Component.onCompleted: strip.tallest = Math.max(strip.tallest, implicitHeight)
                            onImplicitHeightChanged: strip.tallest = Math.max(strip.tallest, implicitHeight)
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: 32
                    KDivider { anchors.verticalCenter: parent.verticalCenter; width: parent.width }
                }

                // The comments section of the article.
                CommentsSection {
                    objectName: "commentsSection"
                    width: parent.width
                    article: flick.article
                }
            }
        }
    }
}
