import QtQuick
import QtQuick.Controls
import Kivora

// An article's HTML body as native blocks (ArticleBlocks does the reading,
// on a worker thread), laid out in full as a plain column inside the article
// screen's own scrolling list. Text is Tajawal 16.5 with a line height of
// 1.95, each block aligned by its own language; links open in the system
// browser; tables are grids and galleries grids of pictures that open large;
// players and frames are cards that open in the browser. A picture shows a
// small spinner while it loads and, when it cannot be loaded, a placeholder
// with its description.
Column {
    id: root

    property string html
    // A body parsed elsewhere (the article screen parses before it shows).
    property ArticleBlocks parsed: ownParsed
    // The article on the site, offered when the body had to be cut.
    property string link

    readonly property int blockCount: blocks.count
    readonly property bool ready: parsed.ready

    // The reader's text size (the article screen's smaller/larger steps).
    property real textScale: 1
    readonly property real baseSize: 16.5 * textScale

    // The last block keeps its bottom margin, as on the site.
    bottomPadding: parsed.bottomMargin

    ArticleBlocks {
        id: ownParsed
        html: root.parsed === ownParsed ? root.html : ""
    }

    // The viewer of a figure's or gallery's pictures, made on first use.
    property PictureViewer viewer: null
    function openPictures(pictures, index) {
        if (!viewer)
            viewer = viewerComponent.createObject(root)
        viewer.show(pictures, index)
    }
    Component {
        id: viewerComponent
        PictureViewer {}
    }

    Repeater {
        id: blocks
        model: root.parsed.blocks
        delegate: Loader {
            id: slot
            required property var modelData
            width: root.width
            // A very long body is built a few blocks a frame, so that the
            // window keeps answering meanwhile.
            asynchronous: blocks.count > 150
            sourceComponent: modelData.type === "quote" ? quoteKind : leafKind

            Component { id: leafKind; Leaf { block: slot.modelData; content: root } }
            Component { id: quoteKind; Quote { block: slot.modelData; content: root } }
        }
    }

    // Text of the body in the base style; the markup is built from plain runs
    // by ArticleBlocks and holds nothing but its own formatting and links.
    component BodyText: Text {
        property real sizeScale: 1
        property bool heading: false
        property bool rtl: true
        property string align: "start"
        property string markup
        // The same text without markup, for screen readers.
        property string plain
        // The markup with the link that has the keyboard's focus shown so
        // (set by that link), or empty.
        property string focusedMarkup

        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font.family: AppTheme.textFamily
        font.pixelSize: Math.round(root.baseSize * sizeScale)
        font.weight: heading ? 800 : Font.Normal
        lineHeightMode: Text.FixedHeight
        lineHeight: Math.round(font.pixelSize * (heading ? 1.5 : 1.95))
        color: AppTheme.onSurface
        // A direction mark first, so that the text is ordered as its block
        // is laid out even when it begins with a number or a symbol.
        text: markup === "" ? "" : (rtl ? "\u200f" : "\u200e") + (focusedMarkup !== "" ? focusedMarkup : markup)
        horizontalAlignment: physical(align, rtl, LayoutMirroring.enabled)
        onLinkActivated: (link) => UrlLauncher.open(link)
        Accessible.role: Accessible.StaticText
        Accessible.name: plain

        // The alignment for a block of direction `rtl` asking for `align`,
        // under the item's effective mirroring (which flips an explicit left
        // or right).
        function physical(align, rtl, mirrored) {
            let left
            if (align === "center")
                return Text.AlignHCenter
            if (align === "justify")
                return Text.AlignJustify
            if (align === "left")
                left = true
            else if (align === "right")
                left = false
            else
                left = (align === "end") === rtl
            return left !== mirrored ? Text.AlignLeft : Text.AlignRight
        }

        HoverHandler {
            cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
        // Struck and inserted runs, lined where they can be read.
        TextLines { anchors.fill: parent; target: parent }
    }

    // A text's links as stops of their own.
    component BodyLinks: Repeater {
        delegate: BodyLink {}
    }

    // A caption under a picture, a table or a player.
    component Caption: BodyText {
        objectName: "caption"
        visible: markup !== ""
        sizeScale: 0.82
        color: AppTheme.caption
        lineHeight: Math.round(font.pixelSize * 1.6)
    }

    // One picture: a centred spinner inset 8 while it loads (the box of its
    // declared size when the site gives one), the picture at most at its own
    // width (declared, else decoded) and never wider than the column, placed
    // as its block asks (centred by default). It is decoded at the size
    // shown, from the source of the site's srcset that fits, the next one
    // tried when one fails. When all fail, or stall past the request
    // time-out, a placeholder of the same size with its description.
    // `boxed`: fills the item, cropped (a gallery cell).
    component Picture: Item {
        id: picture
        property var info
        property bool boxed: false
        property string align: "center"
        signal opened()

        property bool stalled: false
        readonly property bool sized: info.width > 0 && info.height > 0
        // The width it may take at most: its own, within the column.
        readonly property real ownWidth: sized ? Math.min(width, info.width) : width
        readonly property var order: root.parsed.pictureOrder(info, boxed ? width : ownWidth, Screen.devicePixelRatio)
        property int attempt: 0
        onOrderChanged: attempt = 0
        readonly property bool failed: stalled || (image.status === Image.Error && attempt >= order.length - 1)
        readonly property bool loaded: image.status === Image.Ready && image.implicitWidth > 0
        readonly property real shownWidth: boxed ? width
                                          : loaded ? Math.min(ownWidth, image.implicitWidth)
                                          : ownWidth
        // Where the picture (and its caption) begins from the left.
        readonly property real shownX: boxed || align === "left" ? 0
                                      : align === "right" ? width - shownWidth
                                      : Math.round((width - shownWidth) / 2)

        implicitHeight: boxed ? 0
                      : loaded ? image.height
                      : sized ? shownWidth * info.height / info.width
                      : failed ? Math.max(72, placeholderText.implicitHeight + 48)
                      : spinner.height + 16
        activeFocusOnTab: loaded
        Accessible.role: Accessible.Graphic
        Accessible.name: info.alt !== "" ? info.alt : "صورة"
        Accessible.focusable: loaded
        Accessible.onPressAction: if (loaded) opened()
        Keys.onReturnPressed: opened()
        Keys.onEnterPressed: opened()
        Keys.onSpacePressed: opened()

        Image {
            id: image
            objectName: "contentPicture"
            x: picture.shownX
            source: picture.stalled ? "" : (picture.order[picture.attempt] || "")
            asynchronous: true
            smooth: true
            mipmap: !picture.boxed
            visible: picture.loaded
            // Decoded at about the size shown. Unboxed it is stretched to the
            // size worked out here: the decoder then only ever scales down,
            // so a small picture keeps its own size and sharpness.
            sourceSize.width: Math.ceil(Math.min(picture.boxed ? picture.width : picture.ownWidth, 2400)
                                        * Screen.devicePixelRatio / 64) * 64
            sourceSize.height: picture.boxed ? Math.ceil(picture.height * Screen.devicePixelRatio / 64) * 64 : 0
            width: picture.boxed ? picture.width : picture.shownWidth
            height: picture.boxed ? picture.height : implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
            fillMode: picture.boxed ? Image.PreserveAspectCrop : Image.Stretch
            clip: picture.boxed
            onProgressChanged: if (stall.running) stall.restart()
            onStatusChanged: {
                if (status === Image.Error && picture.attempt < picture.order.length - 1)
                    ++picture.attempt
            }
        }
        // Nothing spins past the time a request may take to answer.
        Timer {
            id: stall
            interval: 20000
            running: image.status === Image.Loading
            onTriggered: picture.stalled = true
        }
        Rectangle {
            anchors.fill: parent
            visible: picture.boxed && !picture.loaded
            color: AppTheme.surfaceContainerHigh
        }
        KSpinner {
            id: spinner
            objectName: "pictureSpinner"
            anchors.centerIn: parent
            visible: !picture.loaded && !picture.failed
            size: 18
            strokeWidth: 2
        }
        Rectangle {
            objectName: "picturePlaceholder"
            visible: picture.failed
            x: picture.shownX
            width: picture.shownWidth
            height: parent.height
            radius: picture.boxed ? 0 : 8
            color: AppTheme.surfaceContainerHigh
            border.color: AppTheme.outlineVariant
            border.width: 1

            Column {
                anchors.centerIn: parent
                width: parent.width - 24
                spacing: 6
                KIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "broken_image_outlined"
                    size: 24
                    color: AppTheme.onSurfaceVariant
                }
                Text {
                    id: placeholderText
                    objectName: "pictureAlt"
                    width: parent.width
                    visible: text !== ""
                    text: picture.info.alt
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                    font.family: AppTheme.textFamily
                    font.pixelSize: Math.round(13 * root.textScale)
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
        TapHandler {
            enabled: picture.loaded
            onTapped: picture.opened()
        }
        HoverHandler {
            enabled: picture.loaded
            cursorShape: Qt.PointingHandCursor
        }
        FocusRing {
            x: picture.shownX - offset - thickness
            width: picture.shownWidth + 2 * (offset + thickness)
            targetRadius: picture.boxed ? 0 : 8
        }
    }

    // A paragraph, heading, figure, gallery, list, table, player, divider or
    // notice, preceded by its collapsed margin. A block that shows nothing
    // (a figure whose pictures all failed) takes no space, its margin included.
    component Leaf: Item {
        id: leaf
        required property var block
        // The ArticleContent it belongs to (inline components do not see
        // the file's ids).
        required property Item content

        readonly property var body: kind.item
        implicitHeight: body && body.implicitHeight > 0 ? block.gapBefore + body.implicitHeight : 0

        Loader {
            id: kind
            y: leaf.block.gapBefore
            width: leaf.width
            sourceComponent: {
                switch (leaf.block.type) {
                case "figure": return leaf.block.gallery ? galleryKind : figureKind
                case "list": return listKind
                case "table": return tableKind
                case "embed": return embedKind
                case "rule": return ruleKind
                case "notice": return noticeKind
                default: return leaf.block.preformatted ? preKind : textKind
                }
            }
        }

        Component {
            id: textKind
            BodyText {
                id: paragraph
                objectName: leaf.block.type === "heading" ? "heading" : "paragraph"
                markup: leaf.block.text
                plain: leaf.block.plain
                rtl: leaf.block.rtl
                align: leaf.block.align
                sizeScale: leaf.block.scale
                heading: leaf.block.type === "heading"
                // A definition one step in from the start side.
                leftPadding: rtl ? 0 : 28 * leaf.block.indent
                rightPadding: rtl ? 28 * leaf.block.indent : 0
                Accessible.role: heading ? Accessible.Heading : Accessible.Paragraph
                Accessible.description: heading ? "عنوان من المستوى " + leaf.block.level : ""

                BodyLinks { model: leaf.block.links }
            }
        }
        // Code: monospace, left to right, unwrapped; scrolls sideways when
        // wider than the column.
        Component {
            id: preKind
            Rectangle {
                objectName: "preformatted"
                implicitHeight: code.implicitHeight + 24 + (codeScroll.interactive ? 10 : 0)
                Accessible.role: Accessible.Paragraph
                Accessible.name: leaf.block.plain
                radius: 8
                color: AppTheme.surfaceContainerLow
                border.color: AppTheme.outlineVariant
                border.width: 1
                Flickable {
                    id: codeScroll
                    anchors.fill: parent
                    anchors.margins: 1
                    contentWidth: code.implicitWidth + 24
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentWidth > width
                    clip: true
                    LayoutMirroring.enabled: false
                    LayoutMirroring.childrenInherit: true
                    // Shown while the code overflows, so that the reader sees there is more.
                    ScrollBar.horizontal: ScrollBar {
                        objectName: "preScrollBar"
                        policy: codeScroll.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }
                    Text {
                        id: code
                        objectName: "code"
                        x: 12
                        y: 11
                        textFormat: Text.RichText
                        wrapMode: Text.NoWrap
                        text: "\u200e" + leaf.block.text
                        font.family: leaf.content.parsed.monoFamily
                        font.pixelSize: Math.round(14 * root.textScale)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Math.round(22 * root.textScale)
                        Accessible.ignored: true
                        color: AppTheme.onSurface
                        horizontalAlignment: Text.AlignLeft
                        onLinkActivated: (link) => UrlLauncher.open(link)
                        TextLines { anchors.fill: parent; target: parent }
                    }
                }
            }
        }
        Component {
            id: figureKind
            Column {
                objectName: "figure"
                spacing: 0
                id: figureColumn
                Repeater {
                    id: figurePictures
                    model: leaf.block.pictures
                    delegate: Picture {
                        required property var modelData
                        required property int index
                        width: parent.width
                        info: modelData
                        align: leaf.block.align === "left" || leaf.block.align === "right" ? leaf.block.align : "center"
                        onOpened: leaf.content.openPictures(leaf.block.pictures, index)
                    }
                }
                // As wide as its picture and under it; a caption alone, or
                // under several pictures, takes the column.
                Caption {
                    readonly property Item only: figurePictures.count === 1 ? figurePictures.itemAt(0) : null
                    x: only ? only.shownX : 0
                    width: only ? only.shownWidth : parent.width
                    topPadding: leaf.block.images.length > 0 ? 8 : 0
                    markup: leaf.block.caption
                    plain: leaf.block.captionPlain
                    rtl: leaf.block.captionRtl
                }
            }
        }
        // A gallery: two or three columns by width, each picture with its
        // own caption under it, then the gallery's caption.
        Component {
            id: galleryKind
            Column {
                id: galleryColumn
                objectName: "gallery"
                spacing: 8
                readonly property int columns: width >= 560 ? 3 : 2
                readonly property real cell: (width - (columns - 1) * 8) / columns
                Grid {
                    columns: galleryColumn.columns
                    columnSpacing: 8
                    rowSpacing: 12
                    Repeater {
                        model: leaf.block.pictures
                        delegate: Column {
                            id: galleryItem
                            objectName: "galleryItem"
                            required property var modelData
                            required property int index
                            width: galleryColumn.cell
                            spacing: 4
                            Picture {
                                width: galleryItem.width
                                height: Math.round(galleryItem.width * 3 / 4)
                                boxed: true
                                info: galleryItem.modelData
                                onOpened: leaf.content.openPictures(leaf.block.pictures, galleryItem.index)
                            }
                            Caption {
                                width: galleryItem.width
                                markup: galleryItem.modelData.caption
                                plain: galleryItem.modelData.captionPlain
                                rtl: leaf.block.rtl
                                align: "center"
                            }
                        }
                    }
                }
                Caption {
                    width: galleryColumn.width
                    markup: leaf.block.caption
                    plain: leaf.block.captionPlain
                    rtl: leaf.block.captionRtl
                }
            }
        }
        // Markers in a gutter at the list's start edge, as wide as its
        // widest marker; each level indented by 24.
        Component {
            id: listKind
            Column {
                id: list
                objectName: "list"
                spacing: 4
                LayoutMirroring.enabled: leaf.block.rtl
                LayoutMirroring.childrenInherit: true
                TextMetrics {
                    id: markerMetrics
                    font.family: AppTheme.textFamily
                    font.pixelSize: Math.round(root.baseSize)
                    text: leaf.block.widestMarker
                }
                readonly property real gutter: Math.max(28, Math.ceil(markerMetrics.advanceWidth) + 10)
                Repeater {
                    model: leaf.block.items
                    delegate: Item {
                        id: listItem
                        required property var modelData
                        readonly property real indent: 24 * modelData.depth
                        width: list.width
                        implicitHeight: itemText.implicitHeight

                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.marker + " " + modelData.plain
                        BodyText {
                            objectName: "listMarker"
                            Accessible.ignored: true
                            anchors.left: parent.left
                            anchors.leftMargin: listItem.indent
                            width: list.gutter - 8
                            wrapMode: Text.NoWrap
                            markup: listItem.modelData.marker
                            rtl: leaf.block.rtl
                            // Toward the item's text.
                            align: "end"
                        }
                        BodyText {
                            id: itemText
                            objectName: "listItem"
                            anchors.left: parent.left
                            anchors.leftMargin: listItem.indent + list.gutter
                            anchors.right: parent.right
                            markup: listItem.modelData.text
                            rtl: leaf.block.rtl
                            Accessible.ignored: true
                            BodyLinks { model: listItem.modelData.links }
                        }
                    }
                }
            }
        }
        Component {
            id: tableKind
            ContentTable {
                block: leaf.block
                textScale: root.textScale
            }
        }
        Component {
            id: embedKind
            Rectangle {
                id: card
                objectName: "embedCard"
                implicitHeight: cardColumn.implicitHeight + 28
                radius: 12
                color: AppTheme.surfaceContainer
                border.color: AppTheme.outlineVariant
                border.width: 1
                Accessible.role: Accessible.Grouping
                Accessible.name: leaf.block.heading + (leaf.block.host !== "" ? " · " + leaf.block.host : "")

                Column {
                    id: cardColumn
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 10
                    Row {
                        width: parent.width
                        spacing: 12
                        KIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: leaf.block.kind === "video" ? "play_circle_outline_round"
                                : leaf.block.kind === "audio" ? "volume_up_round" : "open_in_new_round"
                            size: Math.round(32 * root.textScale)
                            color: AppTheme.primary
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 12 - Math.round(32 * root.textScale)
                            Text {
                                objectName: "embedKind"
                                width: parent.width
                                // The start edge, the host included.
                                horizontalAlignment: Text.AlignLeft
                                // Its kind, and the player's own title.
                                text: leaf.block.heading
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: AppTheme.textFamily
                                font.weight: 800
                                font.pixelSize: Math.round(16 * root.textScale)
                                color: AppTheme.onSurface
                            }
                            Text {
                                objectName: "embedHost"
                                width: parent.width
                                visible: text !== ""
                                horizontalAlignment: Text.AlignLeft
                                text: leaf.block.host
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font.family: AppTheme.textFamily
                                font.pixelSize: Math.round(13 * root.textScale)
                                color: AppTheme.onSurfaceVariant
                            }
                        }
                    }
                    Caption {
                        width: parent.width
                        markup: leaf.block.caption
                        plain: leaf.block.captionPlain
                        rtl: leaf.block.captionRtl
                    }
                    KTonalButton {
                        objectName: "embedOpen"
                        anchors.left: parent.left
                        visible: leaf.block.address !== ""
                        text: "افتح في المتصفح"
                        iconName: "open_in_new_round"
                        onClicked: UrlLauncher.open(leaf.block.address)
                        FocusRing { targetRadius: height / 2 }
                    }
                }
            }
        }
        Component {
            id: ruleKind
            Item {
                objectName: "rule"
                implicitHeight: 1
                KDivider { width: parent.width }
            }
        }
        // The body was cut for its length: a line saying so and the way to
        // the whole article on the site.
        Component {
            id: noticeKind
            Column {
                objectName: "notice"
                spacing: 8
                BodyText {
                    width: parent.width
                    markup: leaf.block.text
                    plain: leaf.block.plain
                    color: AppTheme.onSurfaceVariant
                    font.weight: Font.Bold
                }
                KTonalButton {
                    objectName: "noticeOpen"
                    anchors.left: parent.left
                    visible: leaf.content.link !== ""
                    text: "افتح المقال على الموقع"
                    iconName: "open_in_new_round"
                    onClicked: UrlLauncher.open(leaf.content.link)
                }
            }
        }
    }

    // A quotation: margins of 14 above and below, padding of 8 by 14, and a
    // 3-px blue bar at its start edge (the right one for Arabic).
    component Quote: Item {
        id: quote
        required property var block
        required property Item content

        implicitHeight: block.gapBefore + frame.height

        Item {
            id: frame
            objectName: "quote"
            y: quote.block.gapBefore
            width: quote.width
            height: inner.implicitHeight + 16
            LayoutMirroring.enabled: quote.block.rtl
            LayoutMirroring.childrenInherit: true

            Rectangle {
                objectName: "quoteBar"
                anchors.left: parent.left
                width: 3
                height: parent.height
                color: AppTheme.link
            }
            Column {
                id: inner
                anchors.left: parent.left
                anchors.leftMargin: 3 + 14
                anchors.right: parent.right
                anchors.rightMargin: 14
                y: 8
                Repeater {
                    model: quote.block.blocks
                    delegate: Leaf {
                        required property var modelData
                        width: inner.width
                        block: modelData
                        content: quote.content
                    }
                }
            }
        }
    }
}
