import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivora

// Writing a new article: title, plain-text body and at most one section,
// published at once. On success the composer closes and the new article
// opens; on failure the site's message shows and every field keeps its text.
Page {
    id: root
    objectName: "composeScreen"
    Accessible.name: "مقال جديد"

    readonly property alias state: compose

    // Ctrl+Enter publishes, as the publish button does.
    Shortcut {
        objectName: "publishShortcut"
        sequences: KeyboardShortcuts.send
        enabled: root.StackView.status === StackView.Active && !compose.publishing
        onActivated: compose.publish()
    }

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: "كتابة مقال"
        showBack: true
        scrolledUnder: flick.contentY > 0

        Button {
            objectName: "publishButton"
            flat: true
            enabled: !compose.publishing
            text: "نشر"
            // The ring takes the label's place while publishing.
            display: compose.publishing ? AbstractButton.IconOnly : AbstractButton.TextBesideIcon
            font.family: AppTheme.textFamily
            font.weight: Font.Bold
            font.pixelSize: 15
            Material.foreground: AppTheme.primary
            Accessible.name: "نشر"
            Accessible.onPressAction: clicked()
            onClicked: compose.publish()
            KSpinner {
                objectName: "publishRing"
                anchors.centerIn: parent
                visible: compose.publishing
                size: 18
                strokeWidth: 2
            }
        }
    }

    ComposeScreenState {
        id: compose
        onPublished: article => {
            MessageBar.show(root, "تم نشر مقالك", 4000)
            AppScope.navigator.pop()
            Nav.article(article)
        }
    }
    Component.onCompleted: {
        compose.start()
        // An article kept from before comes back into the fields.
        titleField.text = compose.title
        bodyField.text = compose.body
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: form.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: form
            width: Math.min(parent.width - 32, 760)
            x: (parent.width - width) / 2
            y: 8
            spacing: 8

            TextField {
                id: titleField
                objectName: "titleField"
                width: parent.width
                placeholderText: "عنوان المقال"
                // Screen readers name an empty field by what it asks for.
                Accessible.name: placeholderText
                font.family: AppTheme.titleFamily
                font.weight: 800
                font.pixelSize: 19
                color: AppTheme.onSurface
                placeholderTextColor: AppTheme.onSurfaceVariant
                horizontalAlignment: TextInput.AlignLeft
                background: null
                leftPadding: 4
                rightPadding: 4
                onTextChanged: compose.title = text
                Keys.onReturnPressed: bodyField.forceActiveFocus()
                Keys.onEnterPressed: bodyField.forceActiveFocus()
                Component.onCompleted: forceActiveFocus()
            }
            KLabel {
                objectName: "titleError"
                visible: compose.titleError !== ""
                width: parent.width
                text: compose.titleError
                leftPadding: 4
                font: AppTheme.bodySmall
                color: AppTheme.error
            }
            KDivider { width: parent.width }

            // The section, only once the list is there.
            Column {
                visible: compose.categories.length > 0
                width: parent.width
                spacing: 4
                topPadding: 8

                KLabel {
                    width: parent.width
                    text: "القسم"
                    leftPadding: 4
                    font: AppTheme.labelMedium
                    color: AppTheme.onSurfaceVariant
                }
                ComboBox {
                    id: sectionBox
                    objectName: "sectionBox"
                    // Material draws its shadow through a shader layer, which the software
                    // scene graph cannot show: there the surface goes without its shadow
                    // rather than vanish.
                    Component.onCompleted: if (!AppTheme.shapeLayers) {
                        background.layer.enabled = false
                        popup.background.layer.enabled = false
                    }
                    // At the start edge.
                    anchors.left: parent.left
                    width: Math.min(parent.width, 360)
                    model: compose.categories
                    textRole: "name"
                    valueRole: "id"
                    // Nothing is chosen until the writer chooses.
                    // (Not once the screen is gone: the call may come after it.)
                    onModelChanged: Qt.callLater(() => {
                        if (compose)
                            currentIndex = indexOfValue(compose.categoryId)
                    })
                    displayText: currentIndex < 0 ? "اختر قسمًا" : currentText
                    font.family: AppTheme.textFamily
                    onActivated: index => compose.categoryId = valueAt(index)
                    // The entries are the site's section names: plain text.
                    delegate: MenuItem {
                        id: entry
                        required property var modelData
                        required property int index
                        width: ListView.view.width
                        text: modelData.name
                        Material.foreground: sectionBox.currentIndex === index
                                             ? ListView.view.contentItem.Material.accent
                                             : ListView.view.contentItem.Material.foreground
                        highlighted: sectionBox.highlightedIndex === index
                        hoverEnabled: sectionBox.hoverEnabled
                        contentItem: KLabel {
                            // Placed as the stock entry places its label.
                            LayoutMirroring.enabled: false
                            horizontalAlignment: entry.mirrored ? Text.AlignRight : Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            text: entry.text
                            font: entry.font
                            color: entry.enabled ? entry.Material.foreground : entry.Material.hintTextColor
                            elide: Text.ElideRight
                        }
                    }
                }
            }

            TextArea {
                id: bodyField
                objectName: "bodyField"
                width: parent.width
                placeholderText: "اكتب نص المقال هنا…"
                Accessible.name: placeholderText
                wrapMode: TextEdit.Wrap
                font: AppTheme.bodyLarge
                color: AppTheme.onSurface
                placeholderTextColor: AppTheme.onSurfaceVariant
                horizontalAlignment: TextEdit.AlignLeft
                background: null
                leftPadding: 4
                rightPadding: 4
                // At least ten lines, then it grows with the text.
                height: Math.max(implicitHeight, font.pixelSize * 1.5 * 10 + topPadding + bottomPadding)
                onTextChanged: compose.body = text
            }
            KLabel {
                objectName: "bodyError"
                visible: compose.bodyError !== ""
                width: parent.width
                text: compose.bodyError
                leftPadding: 4
                font: AppTheme.bodySmall
                color: AppTheme.error
            }
            KLabel {
                objectName: "publishError"
                visible: compose.error !== ""
                width: parent.width
                text: compose.error
                leftPadding: 4
                font: AppTheme.bodyMedium
                color: AppTheme.error
                wrapMode: Text.Wrap
            }
        }
    }
}
