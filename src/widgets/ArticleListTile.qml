import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// One article as a row with a square thumbnail, for every long list. No card
// of its own: lists put a divider between tiles. A tap opens the article, a
// tap on the chip its category.
AbstractButton {
    id: root

    required property var article

    ArticleFacts { id: facts; article: root.article }

    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 12
    text: facts.title
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    FocusRing { offset: -3 }
    onClicked: facts.open()
    // Right click or long press: the article's menu (save for later),
    // made on first use.
    onPressAndHold: openMenu(width / 2, height / 2)
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => root.openMenu(point.position.x, point.position.y)
    }
    property ArticleMenu contextMenu: null
    function openMenu(x, y) {
        if (!contextMenu)
            contextMenu = menuComponent.createObject(root)
        contextMenu.article = root.article
        contextMenu.openAt(root, x, y)
    }
    Component {
        id: menuComponent
        ArticleMenu {}
    }

    background: KInk {
        // Kept inside the row: the hover and press waves grow past it otherwise.
        clip: true
        pressed: root.pressed
        anchor: root
        active: root.down || root.visualFocus || root.hovered
        color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.08)
    }
    contentItem: RowLayout {
        spacing: 12

        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop

            CategoryChip {
                anchors.left: parent.left
                article: root.article
            }
            Item { width: 1; height: 6 }
            KLabel {
                objectName: "title"
                width: parent.width
                text: facts.title
                font.family: AppTheme.titleFamily
                font.weight: Font.Bold
                font.pixelSize: 15
                // Line heights are multiples of the font size.
                lineHeightMode: Text.FixedHeight
                lineHeight: Math.round(font.pixelSize * 1.4)
                color: AppTheme.onSurface
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Item { width: 1; height: 6 }
            MetaRow {
                width: parent.width
                article: root.article
            }
        }
        KImage {
            objectName: "thumbnail"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 104
            Layout.preferredHeight: 104
            url: facts.thumbnailUrl
            borderRadius: 12
        }
    }
}
