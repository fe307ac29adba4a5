import QtQuick
import QtQuick.Controls
import Kivora

// The article's primary category as a small tappable label that opens the
// category's feed. Without a category: an empty box of no size, no taps.
AbstractButton {
    id: root

    required property var article

    ArticleFacts { id: facts; article: root.article }

    readonly property bool shown: facts.hasCategory

    enabled: shown
    implicitWidth: shown ? implicitContentWidth + leftPadding + rightPadding : 0
    implicitHeight: shown ? implicitContentHeight + topPadding + bottomPadding : 0
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    text: facts.categoryName
    font.family: AppTheme.textFamily
    font.weight: Font.Bold
    font.pixelSize: 12
    focusPolicy: shown ? Qt.StrongFocus : Qt.NoFocus
    objectName: "categoryChip"
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    FocusRing { targetRadius: 6 }
    Accessible.ignored: !shown
    onClicked: facts.openCategory()

    contentItem: KLabel {
        visible: root.shown
        text: root.text
        font: root.font
        color: AppTheme.primary
    }
    background: Rectangle {
        visible: root.shown
        radius: 6
        color: Qt.rgba(AppTheme.brand.r, AppTheme.brand.g, AppTheme.brand.b, 0.12)
        KInk {
            anchors.fill: parent
            clipRadius: 6
            pressed: root.pressed
            anchor: root
            active: root.down || root.visualFocus || root.hovered
            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.16)
        }
    }
}
