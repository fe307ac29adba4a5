import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivora

// The context menu of an article's card or tile (right click, long press):
// save it to read later, or take it out of the saved articles.
Menu {
    id: menu
    objectName: "articleMenu"
    // Material draws its shadow through a shader layer, which the software
    // scene graph cannot show: there the surface goes without its shadow
    // rather than vanish.
    Component.onCompleted: if (!AppTheme.shapeLayers) background.layer.enabled = false

    property var article
    // Read when the menu opens.
    property bool saved: false

    function openAt(item, x, y) {
        saved = SavedArticles.isSaved(article.id)
        popup(item, x, y)
    }

    MenuItem {
        id: saveItem
        objectName: "articleMenuSave"
        enabled: SavedArticles.available
        text: menu.saved ? "إزالة من المحفوظات" : "حفظ للقراءة لاحقًا"
        onTriggered: SavedArticles.toggle(menu.article)
        contentItem: KLabel {
            LayoutMirroring.enabled: false
            horizontalAlignment: saveItem.mirrored ? Text.AlignRight : Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            text: saveItem.text
            font: saveItem.font
            color: saveItem.enabled ? saveItem.Material.foreground : saveItem.Material.hintTextColor
            elide: Text.ElideRight
        }
    }
}
