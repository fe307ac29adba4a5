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
        height: visible ? composer.implicitHeight + 24 + (formErrorLine.visible ? formErrorLine.height + 4 : 0) : 0
        radius: 14
        color: AppTheme.surfaceContainerHighest

        ColumnLayout {
            id: composer
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 12
            spacing: 10

            // Whom the comment being written answers, with a way back to
            // a comment on the article.
            RowLayout {
                objectName: "replyBanner"
                visible: comments.replyToId !== 0
                Layout.fillWidth: true
                spacing: 6

                KIcon {
                    name: "chat_bubble_outline_round"
                    size: 18
                    color: AppTheme.primary
                }
                KLabel {
                    objectName: "replyBannerText"
                    Layout.fillWidth: true
                    text: "ردًّا على " + comments.replyToName
                    font: AppTheme.labelLarge
                    color: AppTheme.onSurfaceVariant
                    elide: Text.ElideRight
                }
                KIconButton {
                    objectName: "cancelReplyButton"
                    text: "إلغاء الرد"
                    iconName: "close_round"
                    implicitWidth: 32
                    implicitHeight: 32
                    iconSize: 18
                    function cancel() {
                        comments.cancelReply()
                        commentField.forceActiveFocus()
                    }
                    onClicked: cancel()
                    Accessible.onPressAction: cancel()
                    FocusRing { targetRadius: 16 }
                }
            }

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
                    FocusRing { targetRadius: 12 }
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
                    FocusRing { targetRadius: 12 }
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
                    // The ring goes on the frame: children of a ScrollView
                    // would scroll with its text.
                    background: Rectangle {
                        radius: 12
                        color: AppTheme.surface
                        FocusRing {
                            focused: commentField.activeFocus
                            targetRadius: 12
                        }
                    }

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
                        Accessible.name: comments.replyToId !== 0 ? "ردّك على " + comments.replyToName
                                                                  : "أضف تعليقًا…"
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
                    Accessible.name: comments.replyToId !== 0 ? "نشر الرد" : "نشر"
                    onClicked: comments.submit()
                    Accessible.onPressAction: if (enabled) comments.submit()

                    FocusRing { targetRadius: 12 }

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
        // Why the last send did not go; read out when it appears. The alert
        // is an item of its own: a text element takes back its role once a
        // screen reader starts listening.
        Item {
            id: formErrorLine
            objectName: "commentFormError"
            anchors.top: composer.bottom
            anchors.topMargin: 4
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            height: formErrorText.implicitHeight
            visible: comments.formError !== ""
            Accessible.role: Accessible.AlertMessage
            Accessible.name: comments.formError

            // A second error while the first is shown is said too.
            Announcer { target: formErrorLine; text: comments.formError }

            KLabel {
                id: formErrorText
                width: parent.width
                text: comments.formError
                font: AppTheme.bodySmall
                color: AppTheme.error
                wrapMode: Text.Wrap
                Accessible.ignored: true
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
    // The list: one Tab stop; the arrow keys (Home/End, Page Up/Down) walk
    // its comments, Enter or Space answers the one reached.
    FocusScope {
        id: commentList
        objectName: "commentList"
        visible: comments.error === "" && comments.loaded && comments.comments.length > 0
        width: parent.width
        height: visible ? tileColumn.implicitHeight : 0
        activeFocusOnTab: visible

        property int currentIndex: 0
        readonly property int count: tiles.count

        Accessible.role: Accessible.List
        Accessible.name: "التعليقات"

        function move(to) {
            if (count === 0)
                return
            currentIndex = Math.max(0, Math.min(count - 1, to))
            const tile = tiles.itemAt(currentIndex)
            if (tile) {
                tile.forceActiveFocus()
                root.reveal(tile)
            }
        }
        onActiveFocusChanged: if (activeFocus) move(currentIndex)
        onCountChanged: if (currentIndex >= count) currentIndex = Math.max(0, count - 1)

        Keys.onUpPressed: move(currentIndex - 1)
        Keys.onDownPressed: move(currentIndex + 1)
        Keys.onPressed: event => {
            switch (event.key) {
            case Qt.Key_Home: move(0); break
            case Qt.Key_End: move(count - 1); break
            case Qt.Key_PageUp: move(currentIndex - 5); break
            case Qt.Key_PageDown: move(currentIndex + 5); break
            case Qt.Key_Return:
            case Qt.Key_Enter:
            case Qt.Key_Space: {
                const tile = tiles.itemAt(currentIndex)
                if (tile)
                    tile.answer()
                break
            }
            default: return
            }
            event.accepted = true
        }

        Column {
            id: tileColumn
            width: parent.width
            spacing: 12

            Repeater {
                id: tiles
                model: commentList.visible ? comments.comments : []

                delegate: Item {
                    id: tile
                    required property var modelData
                    required property int index
                    objectName: "commentTile"
                    // Replies step in from the start side, one step a level.
                    readonly property real indent: modelData.depth * 24
                    width: commentList.width
                    height: row.implicitHeight
                    focus: index === commentList.currentIndex

                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.accessibleName
                    Accessible.focusable: true
                    Accessible.focused: activeFocus
                    Accessible.onPressAction: tile.answer()

                    function answer() {
                        if (!modelData.canReply)
                            return
                        comments.startReply(modelData.id)
                        commentField.forceActiveFocus()
                    }

                    // A thread's line, at the start side of each reply.
                    Rectangle {
                        visible: tile.modelData.depth > 0
                        anchors.right: body.left
                        anchors.rightMargin: 10
                        width: 2
                        height: parent.height
                        radius: 1
                        color: AppTheme.outlineVariant
                    }

                    Item {
                        id: body
                        anchors.left: parent.left
                        anchors.leftMargin: tile.indent
                        anchors.right: parent.right
                        height: row.implicitHeight

                        FocusRing {
                            focused: tile.activeFocus
                            targetRadius: 10
                        }

                    RowLayout {
                        id: row
                        width: parent.width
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
                                    Layout.maximumWidth: row.width * 0.5
                                }
                                KLabel {
                                    objectName: "commentWhen"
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
                                objectName: "commentReplyTo"
                                visible: tile.modelData.replyTo !== ""
                                Layout.fillWidth: true
                                text: "ردًّا على " + tile.modelData.replyTo
                                font: AppTheme.labelSmall
                                color: AppTheme.onSurfaceVariant
                                elide: Text.ElideRight
                            }
                            // Each paragraph as plain text (a TextEdit's own
                            // format); its links coloured where they lie and
                            // opened by a tap.
                            Repeater {
                                model: tile.modelData.paragraphs
                                delegate: TextEdit {
                                    id: paragraph
                                    required property var modelData
                                    required property int index
                                    objectName: "commentText"
                                    Layout.fillWidth: true
                                    // Paragraphs stand further apart than lines.
                                    Layout.topMargin: index > 0 ? 8 : 0
                                    text: modelData.text
                                    textFormat: TextEdit.PlainText
                                    readOnly: true
                                    selectByMouse: false
                                    activeFocusOnPress: false
                                    activeFocusOnTab: false
                                    wrapMode: TextEdit.Wrap
                                    font: AppTheme.bodyMedium
                                    color: AppTheme.onSurface
                                    // The comment tile speaks for its text.
                                    Accessible.ignored: true

                                    CommentLinks {
                                        id: links
                                        document: paragraph.textDocument
                                        links: paragraph.modelData.links
                                        color: AppTheme.link
                                        // A text document's proportional height adds
                                        // the whole extra under each line, the last
                                        // one too: less than a label's 1.6 reads alike.
                                        lineHeight: 1.3
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        hoverEnabled: paragraph.modelData.links.length > 0
                                        acceptedButtons: Qt.LeftButton
                                        cursorShape: containsMouse && links.linkAt(paragraph.positionAt(mouseX, mouseY)) !== ""
                                                     ? Qt.PointingHandCursor : Qt.ArrowCursor
                                        onClicked: mouse => {
                                            const href = links.linkAt(paragraph.positionAt(mouse.x, mouse.y))
                                            if (href !== "")
                                                UrlLauncher.open(href)
                                        }
                                    }
                                }
                            }
                            AbstractButton {
                                id: replyButton
                                objectName: "replyButton"
                                visible: tile.modelData.canReply
                                // Reached from the list by Enter; no Tab stop of its own.
                                focusPolicy: Qt.NoFocus
                                text: "رد"
                                leftPadding: 8
                                rightPadding: 8
                                topPadding: 4
                                bottomPadding: 4
                                Accessible.role: Accessible.Button
                                Accessible.name: "رد على " + tile.modelData.authorName
                                // A screen reader's or voice control's press, as a click.
                                Accessible.onPressAction: tile.answer()
                                onClicked: tile.answer()
                                contentItem: KLabel {
                                    text: replyButton.text
                                    font: AppTheme.labelLarge
                                    color: AppTheme.primary
                                }
                                background: Rectangle {
                                    radius: 8
                                    color: replyButton.hovered || replyButton.pressed
                                           ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.1)
                                           : "transparent"
                                }
                            }
                        }
                    }
                    }
                }
            }
        }
    }

    // Brings a comment the keyboard reached into the article's view.
    function reveal(item) {
        let flick = root.parent
        while (flick && !(flick.contentItem !== undefined && flick.contentY !== undefined
                          && flick.flickableDirection !== undefined))
            flick = flick.parent
        if (!flick)
            return
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        const margin = 16
        if (top - margin < flick.contentY)
            flick.contentY = Math.max(0, top - margin)
        else if (bottom + margin > flick.contentY + flick.height)
            flick.contentY = Math.min(Math.max(0, flick.contentHeight - flick.height), bottom + margin - flick.height)
    }
}
