import QtQuick
import QtQuick.Controls
import Kivora

// The reader's saved articles, newest saved first, each readable without a
// connection and removable; an empty state says how to save one.
Page {
    id: page
    objectName: "savedScreen"
    Accessible.name: "المحفوظات"

    readonly property alias screenState: saved

    SavedScreenState { id: saved }

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: "المحفوظات"
        showBack: true
        scrolledUnder: !list.atYBeginning
    }

    KEmpty {
        objectName: "savedEmpty"
        anchors.fill: parent
        visible: saved.empty
        message: saved.available
                 ? "لا مقالات محفوظة بعد. احفظ مقالًا من زرّ الحفظ في صفحته أو من قائمة بطاقته لتقرأه لاحقًا، ولو دون اتصال."
                 : "تعذّر فتح المحفوظات في هذا التشغيل، ولم يُحذف منها شيء."
        icon: "bookmark_border_round"
    }

    ListView {
        id: list
        objectName: "savedList"
        Accessible.role: Accessible.List
        Accessible.name: "المحفوظات"
        KeyboardList { view: list }
        anchors.fill: parent
        visible: !saved.empty
        clip: true
        model: saved.items
        bottomMargin: 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Column {
            id: row
            required property var article
            width: ListView.view.width

            Item {
                width: parent.width
                height: tile.implicitHeight

                ArticleListTile {
                    id: tile
                    objectName: "savedTile"
                    anchors.left: parent.left
                    anchors.right: removeButton.left
                    article: row.article
                    clip: true
                }
                KIconButton {
                    id: removeButton
                    objectName: "savedRemove"
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "delete_outline_round"
                    text: "إزالة من المحفوظات"
                    onClicked: saved.remove(row.article)
                }
            }
            KDivider {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 14
            }
        }
    }
}
