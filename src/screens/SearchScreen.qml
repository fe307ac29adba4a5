import QtQuick
import QtQuick.Controls
import Kivora

// The search tab: a search runs only when the field is submitted (Enter);
// typing and clearing the field leave the results as they are. Further
// pages use the last submitted query, not the field's text.
Page {
    id: page
    objectName: "searchScreen"
    Accessible.name: "بحث"

    // The refresh shortcut's action.
    function refresh() { search.retry() }

    readonly property alias screenState: search
    readonly property alias field: field
    // The field takes the focus the first time the tab is shown, and again
    // on Ctrl+F.
    property bool _focusWhenShown: true

    // Puts the cursor in the search field, now or as soon as the tab is shown.
    function focusField() {
        _focusWhenShown = true
        _applyFocus()
    }
    function _applyFocus() {
        if (!_focusWhenShown || !visible)
            return
        field.forceActiveFocus()
        field.selectAll()
        if (field.activeFocus)
            _focusWhenShown = false
    }
    // Later, once the layouts have settled which tab is shown.
    onVisibleChanged: Qt.callLater(_applyFocus)

    SearchScreenState { id: search }

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: "بحث"
        scrolledUnder: list.visible && !list.atYBeginning
    }

    KTextField {
        id: field
        objectName: "searchField"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        placeholderText: "ابحث في كيفورا…"
        Accessible.name: "بحث"
        // Room for the search icon at the start and the clear button at the end.
        leftPadding: page.mirrored ? (clearButton.visible ? 48 : 16) : 46
        rightPadding: page.mirrored ? 46 : (clearButton.visible ? 48 : 16)
        inputMethodHints: Qt.ImhNoPredictiveText
        EnterKey.type: Qt.EnterKeySearch
        onAccepted: search.search(text)

        KIcon {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "search_round"
            size: 22
            color: AppTheme.onSurfaceVariant
        }
        KIconButton {
            id: clearButton
            objectName: "clearButton"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: field.text !== ""
            iconName: "clear_round"
            iconSize: 20
            text: "مسح"
            focusPolicy: Qt.NoFocus
            onClicked: {
                field.clear()
                field.forceActiveFocus()
            }
        }
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: field.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom

        KLoading {
            objectName: "searchLoading"
            anchors.fill: parent
            visible: search.loading
        }
        KError {
            objectName: "searchError"
            anchors.fill: parent
            visible: !search.loading && search.error !== ""
            message: search.error
            onRetry: search.retry()
        }
        KEmpty {
            objectName: "searchIdle"
            anchors.fill: parent
            visible: !search.loading && search.error === "" && !search.searched
            message: "اكتب كلمة للبحث في آلاف الأخبار."
            icon: "search_round"
        }
        KEmpty {
            objectName: "searchNoResults"
            anchors.fill: parent
            visible: !search.loading && search.error === "" && search.searched && search.items.count === 0
            message: "لا نتائج لـ «" + Bidi.isolate(search.query) + "»."
            icon: "inbox_outlined"
        }
        PagedArticleList {
            id: list
            objectName: "searchResults"
            anchors.fill: parent
            visible: !search.loading && search.error === "" && search.searched && search.items.count > 0
            paged: search
            endText: search.items.count + " نتيجة"
        }
    }
}
