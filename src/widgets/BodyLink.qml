import QtQuick
import Kivora

// One link of an article's text as a stop of its own, for the keyboard and
// for screen readers and voice control: Tab reaches it in reading order,
// Enter or Space (or the Press action) opens it as a click does. It lies
// over its whole text, so the page scrolls that text into view, and while
// focused the text shows it in reverse (the text's `focusedMarkup`).
Item {
    id: link

    required property var modelData

    function open() { UrlLauncher.open(modelData.href) }

    objectName: "bodyLink"
    anchors.fill: parent
    activeFocusOnTab: true
    Accessible.role: Accessible.Link
    Accessible.name: modelData.text
    Accessible.focusable: true
    Accessible.onPressAction: open()
    Keys.onReturnPressed: open()
    Keys.onEnterPressed: open()
    Keys.onSpacePressed: open()
    onActiveFocusChanged: {
        if (activeFocus)
            parent.focusedMarkup = modelData.markup
        else if (parent.focusedMarkup === modelData.markup)
            parent.focusedMarkup = ""
    }
}
