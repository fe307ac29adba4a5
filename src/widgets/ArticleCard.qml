import QtQuick
import QtQuick.Controls
import Kivora

// One article as a card with a large picture: the featured story and the
// related strip. A tap opens the article, a tap on the chip its category.
KCard {
    id: root

    required property var article
    property bool showExcerpt: false
    property bool large: false

    ArticleFacts { id: facts; article: root.article }

    implicitHeight: tap.implicitHeight

    property ArticleMenu contextMenu: null
    function openMenu(x, y) {
        if (!contextMenu)
            contextMenu = menuComponent.createObject(root)
        contextMenu.article = root.article
        contextMenu.openAt(tap, x, y)
    }
    Component {
        id: menuComponent
        ArticleMenu {}
    }

    AbstractButton {
        id: tap
        objectName: "cardTap"
        width: root.width
        height: root.height
        implicitHeight: body.implicitHeight
        text: facts.title
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        FocusRing { targetRadius: root.radius }
        onClicked: facts.open()
        // Right click or long press: the article's menu (save for later),
        // made on first use.
        onPressAndHold: root.openMenu(width / 2, height / 2)
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => root.openMenu(point.position.x, point.position.y)
        }

        background: KInk {
            clip: true
            clipRadius: root.radius
            pressed: tap.pressed
            anchor: tap
            active: tap.down || tap.visualFocus || tap.hovered
            color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.08)
        }
        contentItem: Column {
            id: body

            KImage {
                objectName: "picture"
                width: parent.width
                height: width / (root.large ? 16 / 9 : 1.5)
                url: facts.pictureUrl
                borderRadius: root.radius
                topCornersOnly: true
            }
            Column {
                width: parent.width
                padding: 14
                spacing: 0

                CategoryChip {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    article: root.article
                }
                Item { width: 1; height: 8 }
                KLabel {
                    objectName: "title"
                    width: parent.width - 28
                    text: facts.title
                    font.family: AppTheme.titleFamily
                    font.weight: 800
                    font.pixelSize: root.large ? 19 : 15.5
                    // Line heights are multiples of the font size.
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.round(font.pixelSize * 1.4)
                    color: AppTheme.onSurface
                    wrapMode: Text.Wrap
                    maximumLineCount: root.large ? 3 : 2
                    elide: Text.ElideRight
                }
                Item { width: 1; height: 6; visible: excerpt.visible }
                KLabel {
                    id: excerpt
                    objectName: "excerpt"
                    width: parent.width - 28
                    visible: root.showExcerpt && facts.hasExcerpt
                    text: facts.excerpt
                    font: AppTheme.bodyMedium
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.round(font.pixelSize * 1.5)
                    color: AppTheme.onSurfaceVariant
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Item { width: 1; height: 8 }
                MetaRow {
                    width: parent.width - 28
                    article: root.article
                }
            }
        }
    }
}
