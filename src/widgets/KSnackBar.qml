import QtQuick
import QtQuick.Controls
import Kivora

// The transient message bar, floating above the bottom edge of the window.
// Declare one per screen and call show(text); it closes by itself.
Popup {
    id: root

    property string text
    property int duration: 4000

    function show(message, milliseconds) {
        const again = visible && text === message
        text = message
        duration = milliseconds || 4000
        open()
        // Shown again with the same words: said again.
        if (again)
            announcer.announce()
        timer.restart()
    }

    parent: Overlay.overlay
    x: (parent ? parent.width - width : 0) / 2
    y: parent ? parent.height - height - 16 : 0
    width: parent ? Math.min(parent.width - 32, 560) : 320
    padding: 0
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose

    Timer {
        id: timer
        interval: root.duration
        onTriggered: root.close()
    }
    background: Rectangle {
        radius: 8
        color: AppTheme.inverseSurface
    }
    // An alert around the words (a label keeps a label's role): said when
    // the bar opens, and again when it is shown anew while open.
    contentItem: Item {
        id: snackLine
        implicitWidth: snackLabel.implicitWidth
        implicitHeight: snackLabel.implicitHeight
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.text
        Announcer { id: announcer; target: snackLine; text: root.text }

        KLabel {
            id: snackLabel
            objectName: "snackText"
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            topPadding: 14
            bottomPadding: 14
            text: root.text
            font: AppTheme.bodyMedium
            color: AppTheme.inverseOnSurface
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }
}
