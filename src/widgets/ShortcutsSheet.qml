import QtQuick
import Kivora

// The keyboard shortcuts, one row each: what it does at the start edge,
// its keys at the end (anchors are mirrored: left is the start).
KBottomSheet {
    id: root

    // Takes the keyboard while open, so that Escape closes it.
    focus: true

    KLabel {
        width: root.availableWidth
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 8
        text: "اختصارات لوحة المفاتيح"
        font: AppTheme.titleMedium
        color: AppTheme.onSurface
    }
    Repeater {
        model: KeyboardShortcuts.sheet
        delegate: Item {
            required property var modelData
            objectName: "shortcutRow"
            width: root.availableWidth
            height: 40

            KLabel {
                objectName: "shortcutAction"
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.action
                font: AppTheme.bodyLarge
                color: AppTheme.onSurface
            }
            KLabel {
                objectName: "shortcutKeys"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                // Key names read left to right.
                text: "\u2066" + modelData.keys + "\u2069"
                font: AppTheme.labelLarge
                color: AppTheme.onSurfaceVariant
            }
        }
    }
}
