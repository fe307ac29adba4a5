import QtQuick
import Kivora

// An article's HTML body as native blocks (ArticleBlocks does the reading),
// laid out in full as a plain column inside the article screen's own
// scrolling list. Text is Tajawal 16.5 with a line height of 1.95; links
// open in the system browser; a picture shows a small spinner while it loads
// and nothing at all when it cannot be loaded.
Column {
    id: root

    property string html
    readonly property int blockCount: blocks.count

    readonly property real baseSize: 16.5
    readonly property color linkColor: "#1d4ed8"
    readonly property color captionColor: "#6b7280"

    // The last block keeps its bottom margin, as on the site.
    bottomPadding: parsed.bottomMargin

    ArticleBlocks { id: parsed; html: root.html }

    Repeater {
        id: blocks
        model: parsed.blocks
        delegate: Loader {
            id: slot
            required property var modelData
            width: root.width
            sourceComponent: modelData.type === "quote" ? quoteKind : leafKind

            Component { id: leafKind; Leaf { block: slot.modelData } }
            Component { id: quoteKind; Quote { block: slot.modelData } }
        }
    }

    // Text of the body in the base style; the markup is built from plain runs
    // by ArticleBlocks and holds nothing but <b>, <i>, <br> and links.
    component BodyText: Text {
        property real sizeScale: 1
        property bool heading: false

        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font.family: AppTheme.textFamily
        font.pixelSize: Math.round(16.5 * sizeScale)
        font.weight: heading ? 800 : Font.Normal
        lineHeightMode: Text.FixedHeight
        lineHeight: Math.round(font.pixelSize * (heading ? 1.5 : 1.95))
        color: AppTheme.onSurface
        // The start edge, which is the right one in the mirrored layout.
        horizontalAlignment: Text.AlignLeft
        onLinkActivated: (link) => UrlLauncher.open(link)

        HoverHandler {
            cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }

    // One picture of a figure: a centred spinner inset 8 while it loads, the
    // picture at its own width (never wider than the column) once loaded,
    // and no space at all when it fails.
    component Picture: Item {
        id: picture
        property string url

        readonly property bool failed: image.status === Image.Error
        readonly property bool loaded: image.status === Image.Ready && image.implicitWidth > 0

        implicitHeight: failed ? 0 : loaded ? image.height : spinner.height + 16

        Image {
            id: image
            objectName: "contentPicture"
            anchors.horizontalCenter: parent.horizontalCenter
            source: picture.url
            asynchronous: true
            smooth: true
            mipmap: true
            visible: picture.loaded
            width: Math.min(picture.width, implicitWidth)
            height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
            fillMode: Image.PreserveAspectFit
        }
        KSpinner {
            id: spinner
            objectName: "pictureSpinner"
            anchors.centerIn: parent
            visible: !picture.loaded && !picture.failed
            size: 18
            strokeWidth: 2
        }
    }

    // A paragraph, heading, figure or list, preceded by its collapsed margin.
    // A block that shows nothing (a figure whose pictures all failed) takes
    // no space, its margin included.
    component Leaf: Item {
        id: leaf
        required property var block

        readonly property var body: kind.item
        implicitHeight: body && body.implicitHeight > 0 ? block.gapBefore + body.implicitHeight : 0

        Loader {
            id: kind
            y: leaf.block.gapBefore
            width: leaf.width
            sourceComponent: leaf.block.type === "figure" ? figureKind
                           : leaf.block.type === "list" ? listKind
                           : textKind
        }

        Component {
            id: textKind
            BodyText {
                objectName: leaf.block.type === "heading" ? "heading" : "paragraph"
                text: leaf.block.text
                sizeScale: leaf.block.scale
                heading: leaf.block.type === "heading"
                Accessible.role: heading ? Accessible.Heading : Accessible.Paragraph
            }
        }
        Component {
            id: figureKind
            Column {
                objectName: "figure"
                spacing: 0
                Repeater {
                    model: leaf.block.images
                    delegate: Picture {
                        required property string modelData
                        width: parent.width
                        url: modelData
                    }
                }
                BodyText {
                    objectName: "caption"
                    width: parent.width
                    visible: text !== ""
                    topPadding: leaf.block.images.length > 0 ? 8 : 0
                    text: leaf.block.caption
                    sizeScale: 0.82
                    color: "#6b7280"
                    lineHeight: Math.round(font.pixelSize * 1.6)
                }
            }
        }
        Component {
            id: listKind
            Column {
                objectName: "list"
                spacing: 4
                Repeater {
                    model: leaf.block.items
                    delegate: Item {
                        required property var modelData
                        width: parent.width
                        implicitHeight: itemText.implicitHeight

                        // The marker sits in the gutter at the start edge.
                        BodyText {
                            anchors.right: itemText.left
                            anchors.rightMargin: 8
                            // Laid out as the item's text is, so that both
                            // share a baseline.
                            text: modelData.marker
                        }
                        BodyText {
                            id: itemText
                            anchors.left: parent.left
                            anchors.leftMargin: 28 + 24 * modelData.depth
                            anchors.right: parent.right
                            text: modelData.text
                        }
                    }
                }
            }
        }
    }

    // A quotation: margins of 14 above and below, padding of 8 by 14, and a
    // 3-px blue bar at the start edge (the right one).
    component Quote: Item {
        id: quote
        required property var block

        implicitHeight: block.gapBefore + frame.height

        Item {
            id: frame
            objectName: "quote"
            y: quote.block.gapBefore
            width: quote.width
            height: inner.implicitHeight + 16

            Rectangle {
                objectName: "quoteBar"
                anchors.left: parent.left
                width: 3
                height: parent.height
                color: "#1d4ed8"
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
                    }
                }
            }
        }
    }
}
