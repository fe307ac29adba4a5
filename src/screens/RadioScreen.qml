import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// The radio tab: the radio card, the section the radio plays and the
// articles of its playlist, each of which can be played directly.
Page {
    id: screen
    objectName: "radioScreen"
    Accessible.name: "الراديو"

    // The radio fed and shown: the shared one unless a test hands in another.
    property var radio: AppScope.radio
    // The screen's state; replaceable before completion, for tests.
    property alias screenState: radioState

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: "راديو كيفورا"
        scrolledUnder: list.visible && list.contentY > list.originY + 1
    }

    RadioScreenState {
        id: radioState
        Component.onCompleted: init()
    }

    // The refresh shortcut's action.
    function refresh() { radioState.reload() }

    KLoading {
        objectName: "queueLoading"
        anchors.fill: parent
        visible: radioState.loading
        message: "جارٍ تجهيز البث…"
    }

    KError {
        objectName: "queueError"
        anchors.fill: parent
        visible: !radioState.loading && radioState.error !== ""
        message: radioState.error
        onRetry: radioState.reload()
    }

    ListView {
        id: list
        objectName: "radioList"
        Accessible.role: Accessible.List
        Accessible.name: "قائمة الاستماع"
        KeyboardList { view: list }
        anchors.fill: parent
        visible: !radioState.loading && radioState.error === ""
        model: radioState.queue
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        // Over the list itself, not its content: it stays at the top.
        PullToRefresh {
            parent: list
            anchors.fill: parent
            flickable: list
            onRefresh: radioState.reload()
        }

        // Contents stay readable on a wide window: at most 760 px, centred.
        readonly property real side: Math.max(16, (width - 760) / 2)

        header: Column {
            width: list.width
            topPadding: 12
            spacing: 0

            RadioCard {
                x: list.side
                width: list.width - 2 * list.side
                radio: screen.radio
            }
            Heading { text: "اختر التصنيف للبث" }
            CategoryPicker {
                objectName: "categoryPicker"
                x: list.side
                width: list.width - 2 * list.side
                loading: radioState.loadingCategories
                categories: radioState.categories
                selectedId: radioState.categoryId
                onChosen: id => radioState.setCategory(id)
            }
            Heading { text: "قائمة التشغيل" }
        }

        delegate: QueueTile {
            x: list.side
            width: list.width - 2 * list.side
            radio: screen.radio
        }

        footer: Item { width: list.width; height: 32 }
    }

    component Heading: KLabel {
        x: list.side
        width: list.width - 2 * list.side
        topPadding: 22
        bottomPadding: 10
        font: AppTheme.titleMedium
        color: AppTheme.onSurface
    }

    // The section the radio plays: "all sections" first, then the sections
    // offered. A spinner while they load.
    component CategoryPicker: Item {
        id: picker
        property bool loading
        property var categories: []
        property var selectedId
        signal chosen(var id)

        implicitHeight: loading ? 96 : combo.implicitHeight

        KLoading {
            anchors.fill: parent
            visible: picker.loading
            message: "جارٍ تحميل الأقسام…"
        }

        ComboBox {
            id: combo
            objectName: "categoryCombo"
            // Read as what it chooses, then the choice.
            Accessible.name: "قسم الراديو: " + displayText
            FocusRing { targetRadius: 4 }
            // Material draws its shadow through a shader layer, which the software
            // scene graph cannot show: there the surface goes without its shadow
            // rather than vanish.
            Component.onCompleted: if (!AppTheme.shapeLayers) {
                background.layer.enabled = false
                popup.background.layer.enabled = false
            }
            anchors.left: parent.left
            anchors.right: parent.right
            visible: !picker.loading
            font: AppTheme.bodyLarge
            textRole: "name"
            valueRole: "id"
            model: [{ id: null, name: "كل الأقسام" }].concat(picker.categories)
            currentIndex: picker.indexFor(picker.selectedId, picker.categories)
            onActivated: index => {
                picker.chosen(valueAt(index))
                currentIndex = Qt.binding(() => picker.indexFor(picker.selectedId, picker.categories))
            }
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                width: ListView.view ? ListView.view.width : implicitWidth
                highlighted: combo.highlightedIndex === index
                contentItem: KLabel {
                    text: modelData.name
                    font: AppTheme.bodyLarge
                    color: AppTheme.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        function indexFor(id, categories) {
            if (id === undefined || id === null)
                return 0
            for (let i = 0; i < categories.length; ++i)
                if (categories[i].id === id)
                    return i + 1
            return 0
        }
    }

    // One article of the playlist; the radio's current article stands out.
    component QueueTile: ItemDelegate {
        id: tile
        required property var modelData
        property var radio
        // The radio's current article, whether it plays, pauses or idles.
        readonly property bool current: !!radio && radio.hasPlaylist && radio.currentArticleId === modelData.id

        objectName: "queueTile"
        height: 72
        leftPadding: 12
        rightPadding: 12
        highlighted: current
        Accessible.name: modelData.title
        Accessible.onPressAction: clicked()
        FocusRing { offset: -3 }
        onClicked: radioState.playArticle(modelData.id)

        background: Rectangle {
            radius: 12
            color: tile.current ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.10)
                 : tile.hovered ? Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.05)
                 : "transparent"
        }
        contentItem: RowLayout {
            spacing: 12

            Item {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                KIcon {
                    objectName: "equalizerIcon"
                    anchors.centerIn: parent
                    visible: tile.current
                    name: "equalizer_round"
                    size: 30
                    color: AppTheme.primary
                }
                KImage {
                    objectName: "queuePicture"
                    anchors.fill: parent
                    visible: !tile.current
                    url: tile.modelData.imageUrl
                    borderRadius: 8
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                KLabel {
                    objectName: "tileTitle"
                    Layout.fillWidth: true
                    text: tile.modelData.title
                    font.family: AppTheme.textFamily
                    font.pixelSize: 14
                    font.bold: true
                    color: tile.current ? AppTheme.primary : AppTheme.onSurface
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                KLabel {
                    Layout.fillWidth: true
                    text: tile.modelData.categoryName
                    font: AppTheme.bodySmall
                    color: AppTheme.onSurfaceVariant
                    elide: Text.ElideRight
                }
            }
            KIcon {
                objectName: "trailingIcon"
                name: tile.current ? "volume_up_round" : "play_circle_outline_round"
                color: tile.current ? AppTheme.primary : AppTheme.onSurfaceVariant
                size: 24
            }
        }
    }
}
