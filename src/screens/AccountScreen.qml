import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kivora

// The account tab: who is signed in (or an invitation to sign in), the
// appearance, and the entries to the options, the site and the about box.
// It follows the sign-in state: a sign-in elsewhere shows the profile, a
// sign-out the invitation.
Page {
    id: root
    objectName: "accountScreen"
    Accessible.name: "حسابي"

    readonly property var auth: AppScope.auth
    readonly property bool signedIn: auth ? auth.isAuthenticated : false

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: "حسابي"
        scrolledUnder: flick.contentY > 0
    }

    AccountScreenState { id: account }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(parent.width - 32, 640)
            x: (parent.width - width) / 2
            y: 16
            spacing: 16

            Loader {
                width: parent.width
                sourceComponent: root.signedIn ? profileCard : signedOutCard
            }
            AppearanceSection {
                width: parent.width
            }
            KDivider { width: parent.width }
            Column {
                width: parent.width
                spacing: 0

                EntryRow {
                    objectName: "savedEntry"
                    iconName: "bookmark_border_round"
                    title: "المحفوظات"
                    subtitle: "مقالات تقرؤها لاحقًا، ولو دون اتصال"
                    trailingIcon: "chevron_left_round"
                    onClicked: Nav.saved()
                }
                EntryRow {
                    objectName: "optionsEntry"
                    iconName: "notifications_outlined"
                    title: "الإشعارات والخيارات"
                    subtitle: "متابعة الأقسام والكلمات والقراءة التلقائية"
                    trailingIcon: "chevron_left_round"
                    onClicked: Nav.options()
                }
                EntryRow {
                    objectName: "siteEntry"
                    iconName: "language_round"
                    title: "زيارة الموقع"
                    trailingIcon: "open_in_new_round"
                    trailingSize: 18
                    onClicked: account.openSite()
                }
                EntryRow {
                    objectName: "aboutEntry"
                    iconName: "info_outlined"
                    title: "عن التطبيق"
                    onClicked: aboutDialog.open()
                }
            }
        }
    }

    Component {
        id: profileCard
        ProfileCard { user: root.auth.user }
    }
    Component {
        id: signedOutCard
        SignedOutCard {}
    }

    // The signed-in user: avatar, names, role, and what they can do.
    component ProfileCard: KCard {
        id: card
        objectName: "profileCard"
        required property var user

        implicitHeight: profile.implicitHeight + 32

        ColumnLayout {
            id: profile
            anchors.fill: parent
            anchors.margins: 16
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                spacing: 14

                Rectangle {
                    objectName: "avatar"
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                    radius: 32
                    color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.15)

                    // An avatar that may not be fetched counts as none.
                    readonly property bool hasPicture: Pictures.isAllowed(card.user.avatarUrl)

                    KImage {
                        objectName: "avatarPicture"
                        anchors.fill: parent
                        visible: parent.hasPicture
                        url: card.user.avatarUrl
                        borderRadius: 32
                    }
                    KLabel {
                        objectName: "avatarLetter"
                        anchors.centerIn: parent
                        visible: !parent.hasPicture
                        text: account.initialOf(card.user.name)
                        font.family: AppTheme.titleFamily
                        font.weight: 800
                        font.pixelSize: 26
                        color: AppTheme.primary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    KLabel {
                        objectName: "profileName"
                        Layout.fillWidth: true
                        text: card.user.name
                        font.family: AppTheme.titleFamily
                        font.weight: 800
                        font.pixelSize: 18
                        color: AppTheme.onSurface
                        elide: Text.ElideRight
                    }
                    KLabel {
                        objectName: "profileUsername"
                        Layout.fillWidth: true
                        text: "@" + card.user.username
                        font: AppTheme.labelMedium
                        color: AppTheme.onSurfaceVariant
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                    }
                    Rectangle {
                        objectName: "rolePill"
                        Layout.topMargin: 4
                        implicitWidth: roleText.implicitWidth + 20
                        implicitHeight: roleText.implicitHeight + 6
                        radius: 20
                        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14)
                        KLabel {
                            id: roleText
                            anchors.centerIn: parent
                            text: card.user.roleLabel
                            font.family: AppTheme.textFamily
                            font.weight: 700
                            font.pixelSize: 11
                            color: AppTheme.primary
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                KFilledButton {
                    objectName: "composeButton"
                    visible: card.user.canPublish
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    iconName: "edit_outlined"
                    text: "كتابة مقال"
                    onClicked: Nav.compose()
                }
                KTonalButton {
                    objectName: "myArticlesButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    iconName: "article_outlined"
                    text: "مقالاتي"
                    onClicked: Nav.author(card.user.id, card.user.name)
                }
            }
            Button {
                Accessible.onPressAction: clicked()
                FocusRing { targetRadius: height / 2 }
                objectName: "logoutButton"
                flat: true
                Layout.alignment: Qt.AlignHCenter
                text: "تسجيل الخروج"
                font.family: AppTheme.textFamily
                font.weight: Font.Bold
                Material.foreground: AppTheme.error
                icon.source: ""
                contentItem: Row {
                    spacing: 8
                    KIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "logout_round"
                        size: 18
                        color: AppTheme.error
                    }
                    KLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "تسجيل الخروج"
                        font.family: AppTheme.textFamily
                        font.weight: Font.Bold
                        font.pixelSize: 14
                        color: AppTheme.error
                    }
                }
                onClicked: root.auth.logout()
            }
        }
    }

    // The invitation to sign in or open an account.
    component SignedOutCard: KCard {
        objectName: "signedOutCard"
        implicitHeight: invite.implicitHeight + 40

        ColumnLayout {
            id: invite
            anchors.fill: parent
            anchors.margins: 20
            spacing: 8

            KIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "account_circle_outlined"
                size: 56
                color: AppTheme.primary
            }
            KLabel {
                Layout.alignment: Qt.AlignHCenter
                text: "انضمّ إلى كيفورا"
                font.family: AppTheme.titleFamily
                font.weight: 800
                font.pixelSize: 18
                color: AppTheme.onSurface
            }
            KLabel {
                Layout.fillWidth: true
                text: "سجّل الدخول للتفاعل والتعليق ونشر مقالاتك."
                font: AppTheme.bodyMedium
                color: AppTheme.onSurfaceVariant
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 10

                KFilledButton {
                    objectName: "loginButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "دخول"
                    onClicked: Nav.login()
                }
                KTonalButton {
                    objectName: "registerButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "حساب جديد"
                    onClicked: Nav.registration()
                }
            }
        }
    }

    // Light, dark or the system's choice, applied and stored at once.
    component AppearanceSection: Column {
        // Segment order: light, dark, follow the system.
        readonly property var modes: [ThemeProvider.Light, ThemeProvider.Dark, ThemeProvider.System]
        spacing: 10

        KLabel {
            text: "المظهر"
            font.family: AppTheme.titleFamily
            font.weight: 800
            font.pixelSize: 15
            color: AppTheme.onSurface
        }
        KSegmentedButton {
            objectName: "themeSelector"
            width: parent.width
            segments: [
                { label: "فاتح", icon: "light_mode_outlined" },
                { label: "داكن", icon: "dark_mode_outlined" },
                { label: "تلقائي", icon: "brightness_auto_outlined" }
            ]
            currentIndex: parent.modes.indexOf(AppScope.theme.mode)
            onActivated: index => AppScope.theme.set(parent.modes[index])
        }
    }

    component EntryRow: ItemDelegate {
        id: entry
        property string iconName
        property string title
        property string subtitle
        property string trailingIcon
        property real trailingSize: 24

        width: parent ? parent.width : implicitWidth
        // Reachable from the keyboard like every other control of the tab.
        focusPolicy: Qt.StrongFocus
        leftPadding: 8
        rightPadding: 8
        topPadding: 12
        bottomPadding: 12
        Accessible.name: title
        Accessible.onPressAction: clicked()
        FocusRing { offset: -3 }

        contentItem: RowLayout {
            spacing: 16
            KIcon {
                name: entry.iconName
                size: 24
                color: AppTheme.onSurfaceVariant
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                KLabel {
                    Layout.fillWidth: true
                    text: entry.title
                    font: AppTheme.bodyLarge
                    color: AppTheme.onSurface
                }
                KLabel {
                    Layout.fillWidth: true
                    visible: entry.subtitle !== ""
                    text: entry.subtitle
                    font: AppTheme.bodyMedium
                    color: AppTheme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
            KIcon {
                visible: entry.trailingIcon !== ""
                name: entry.trailingIcon
                size: entry.trailingSize
                color: AppTheme.onSurfaceVariant
            }
        }
    }

    // The about box: name, version, slogan and the closing line, with the
    // bundled components' licences one button away.
    Dialog {
        id: aboutDialog
        objectName: "aboutDialog"
        // Material draws its shadow through a shader layer, which the software
        // scene graph cannot show: there the surface goes without its shadow
        // rather than vanish.
        Component.onCompleted: if (!AppTheme.shapeLayers) background.layer.enabled = false
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 400, 420)
        modal: true
        padding: 24

        contentItem: Column {
            spacing: 0
            KLabel {
                width: parent.width
                text: account.appName
                font.family: AppTheme.titleFamily
                font.weight: 800
                font.pixelSize: 24
                color: AppTheme.onSurface
            }
            KLabel {
                objectName: "aboutVersion"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: account.version
                font: AppTheme.bodyMedium
                color: AppTheme.onSurfaceVariant
            }
            Item { width: 1; height: 16 }
            KLabel {
                objectName: "aboutSlogan"
                width: parent.width
                text: account.slogan
                font: AppTheme.bodySmall
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 12 }
            KLabel {
                objectName: "aboutLine"
                width: parent.width
                text: account.aboutLine
                font: AppTheme.bodyMedium
                color: AppTheme.onSurface
                wrapMode: Text.Wrap
            }
        }
        footer: DialogButtonBox {
            alignment: Qt.AlignLeft
            Button {
                Accessible.onPressAction: clicked()
                objectName: "licencesButton"
                flat: true
                text: "التراخيص"
                DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
                onClicked: licencesDialog.open()
            }
            Button {
                Accessible.onPressAction: clicked()
                objectName: "aboutClose"
                flat: true
                text: "إغلاق"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Dialog {
        id: licencesDialog
        objectName: "licencesDialog"
        // Material draws its shadow through a shader layer, which the software
        // scene graph cannot show: there the surface goes without its shadow
        // rather than vanish.
        Component.onCompleted: if (!AppTheme.shapeLayers) background.layer.enabled = false
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 48 : 420, 460)
        height: Math.min(parent ? parent.height - 48 : 480, 600)
        modal: true
        title: "التراخيص"
        footer: DialogButtonBox {
            alignment: Qt.AlignLeft
            Button {
                Accessible.onPressAction: clicked()
                flat: true
                text: "إغلاق"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }

        ListView {
            anchors.fill: parent
            clip: true
            model: account.licences
            spacing: 10
            delegate: Column {
                required property var modelData
                width: ListView.view.width
                KLabel {
                    objectName: "licenceName"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: modelData.name
                    font.family: AppTheme.textFamily
                    font.weight: 700
                    font.pixelSize: 15
                    color: AppTheme.onSurface
                }
                KLabel {
                    text: modelData.licence + " — " + modelData.url
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    font: AppTheme.bodySmall
                    color: AppTheme.onSurfaceVariant
                    wrapMode: Text.WrapAnywhere
                }
            }
        }
    }
}
