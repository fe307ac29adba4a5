import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// The comments at the foot of an article: the header with the count, the
// composer while the article accepts comments, then the list. Loads once,
// when first shown. Signed-in readers post under their account, guests give
// a name and, if they like, an e-mail.
Column {
    id: root

    required property var article

    readonly property alias state: comments
    readonly property bool signedIn: AppScope.auth ? AppScope.auth.isAuthenticated : false

    spacing: 12

    CommentsSectionState {
        id: comments
        article: root.article
        onMessage: text => snack.show(text)
    }
    Component.onCompleted: comments.load()

    KSnackBar { id: snack }

    // Ctrl+Enter in the comment box posts, as its button does.
    Shortcut {
        objectName: "sendCommentShortcut"
        sequences: KeyboardShortcuts.send
        enabled: !comments.posting
                 && (commentField.activeFocus || nameField.activeFocus || emailField.activeFocus)
        onActivated: comments.submit()
    }

    KLabel {
        objectName: "commentsHeader"
        width: parent.width
        text: comments.header
        font.family: AppTheme.titleFamily
        font.weight: 800
        font.pixelSize: 18
        color: AppTheme.onSurface
        Accessible.role: Accessible.Heading
    }

    // The composer, only where comments are open.
    Rectangle {
        id: composerPanel
        objectName: "commentComposer"
        visible: !!root.article && root.article.commentsOpen === true && comments.available
        width: parent.width
        height: visible ? composer.implicitHeight + 24 : 0
        radius: 14
        color: AppTheme.surfaceContainerHighest

        ColumnLayout {
            id: composer
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10

            RowLayout {
                objectName: "guestFields"
                visible: !root.signedIn
                Layout.fillWidth: true
                spacing: 10

                KTextField {
                    id: nameField
                    objectName: "guestNameField"
                    Layout.fillWidth: true
                    placeholderText: "الاسم"
                    text: ""
                    background: Rectangle { radius: 12; color: AppTheme.surface }
                    onTextChanged: comments.guestName = text
                    Keys.onReturnPressed: emailField.forceActiveFocus()
                }
                KTextField {
                    id: emailField
                    objectName: "guestEmailField"
                    Layout.fillWidth: true
                    placeholderText: "البريد (اختياري)"
                    inputMethodHints: Qt.ImhEmailCharactersOnly
                    background: Rectangle { radius: 12; color: AppTheme.surface }
                    onTextChanged: comments.guestEmail = text
                    Keys.onReturnPressed: commentField.forceActiveFocus()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                // Two to three lines; longer text scrolls inside.
                ScrollView {
                    id: commentScroll
                    Layout.fillWidth: true
                    readonly property real lineHeight: commentField.font.pixelSize * 1.45
                    Layout.preferredHeight: Math.min(Math.max(commentField.contentHeight, lineHeight * 2),
                                                     lineHeight * 3) + commentField.topPadding + commentField.bottomPadding
                    background: Rectangle { radius: 12; color: AppTheme.surface }

                    TextArea {
                        id: commentField
                        objectName: "commentField"
                        placeholderText: "أضف تعليقًا…"
                        wrapMode: TextEdit.Wrap
                        font: AppTheme.bodyLarge
                        color: AppTheme.onSurface
                        placeholderTextColor: AppTheme.onSurfaceVariant
                        horizontalAlignment: TextEdit.AlignLeft
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 10
                        bottomPadding: 10
                        background: null
                        Accessible.name: "أضف تعليقًا…"
                        onTextChanged: if (comments.commentText !== text) comments.commentText = text
                    }
                }
                KFilledButton {
                    objectName: "sendButton"
                    Layout.alignment: Qt.AlignBottom
                    text: "نشر"
                    iconName: comments.posting ? "" : "send_round"
                    enabled: !comments.posting
                    leftPadding: 16
                    rightPadding: 16
                    onClicked: comments.submit()

                    KSpinner {
                        objectName: "sendSpinner"
                        visible: comments.posting
                        size: 16
                        strokeWidth: 2
                        color: AppTheme.onSurfaceVariant
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                    }
                }
            }
        }
        // The state clears the comment after a post and brings back an
        // unsent one; mirror it.
        function mirrorFields() {
            if (commentField.text !== comments.commentText)
                commentField.text = comments.commentText
            if (nameField.text !== comments.guestName)
                nameField.text = comments.guestName
            if (emailField.text !== comments.guestEmail)
                emailField.text = comments.guestEmail
        }
        Component.onCompleted: mirrorFields()
        Connections {
            target: comments
            function onFieldsChanged() { composerPanel.mirrorFields() }
        }
    }

    // The list area: error, loading, empty or the tiles.
    KError {
        objectName: "commentsError"
        visible: comments.error !== ""
        width: parent.width
        height: visible ? implicitHeight + 16 : 0
        message: comments.error
        onRetry: comments.retry()
    }
    Item {
        visible: comments.available && comments.error === "" && !comments.loaded
        width: parent.width
        height: visible ? 64 : 0
        KSpinner {
            anchors.centerIn: parent
        }
    }
    KLabel {
        objectName: "noComments"
        visible: comments.error === ""
                 && (!comments.available || (comments.loaded && comments.comments.length === 0))
        width: parent.width
        text: comments.emptyText
        font: AppTheme.bodyMedium
        color: AppTheme.onSurfaceVariant
        wrapMode: Text.Wrap
    }
    Repeater {
        model: comments.error === "" ? comments.comments : []

        delegate: RowLayout {
            id: tile
            required property var modelData
            objectName: "commentTile"
            width: root.width
            spacing: 10

            KImage {
                objectName: "commentAvatar"
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                url: tile.modelData.avatarUrl
                borderRadius: 19
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    KLabel {
                        objectName: "commentAuthor"
                        text: tile.modelData.authorName
                        font.family: AppTheme.textFamily
                        font.weight: 800
                        font.pixelSize: 13
                        color: AppTheme.onSurface
                        elide: Text.ElideRight
                        Layout.maximumWidth: tile.width * 0.5
                    }
                    KLabel {
                        text: tile.modelData.when
                        font: AppTheme.labelSmall
                        color: AppTheme.onSurfaceVariant
                    }
                    KLabel {
                        objectName: "pendingBadge"
                        visible: tile.modelData.pending
                        text: "بانتظار المراجعة"
                        font: AppTheme.labelSmall
                        color: AppTheme.primary
                    }
                    Item { Layout.fillWidth: true }
                }
                KLabel {
                    objectName: "commentText"
                    Layout.fillWidth: true
                    text: tile.modelData.text
                    font: AppTheme.bodyMedium
                    color: AppTheme.onSurface
                    lineHeight: 1.6
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
