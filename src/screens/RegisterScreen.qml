import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivora

// Registration: display name (optional), user name, e-mail and password,
// checked when submitted; the site's refusal in the error box; closes
// itself once the account exists and is signed in.
Page {
    id: root
    objectName: "registerScreen"
    Accessible.name: "حساب جديد"

    readonly property alias state: form

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: "حساب جديد"
        showBack: true
        scrolledUnder: flick.contentY > 0
    }

    RegisterScreenState {
        id: form
        onSucceeded: AppScope.navigator.pop()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(parent.width - 40, 480)
            x: (parent.width - width) / 2
            y: 24
            spacing: 16

            KLabel {
                width: parent.width
                text: "أنشئ حسابك في كيفورا"
                font.family: AppTheme.titleFamily
                font.weight: 800
                font.pixelSize: 22
                color: AppTheme.onSurface
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
            }
            KLabel {
                width: parent.width
                text: "بحسابك يمكنك التفاعل والتعليق ونشر مقالاتك."
                font: AppTheme.bodyMedium
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 4 }
            FormTextField {
                id: displayNameField
                objectName: "displayNameField"
                width: parent.width
                label: "الاسم المعروض (اختياري)"
                iconName: "badge_outlined"
                onTextChanged: form.displayName = text
                onAccepted: usernameField.field.forceActiveFocus()
                Component.onCompleted: field.forceActiveFocus()
            }
            FormTextField {
                id: usernameField
                objectName: "usernameField"
                width: parent.width
                label: "اسم المستخدم"
                iconName: "alternate_email_round"
                error: form.usernameError
                onTextChanged: form.username = text
                onAccepted: emailField.field.forceActiveFocus()
            }
            FormTextField {
                id: emailField
                objectName: "emailField"
                width: parent.width
                label: "البريد الإلكتروني"
                iconName: "mail_outlined"
                inputMethodHints: Qt.ImhEmailCharactersOnly
                error: form.emailError
                onTextChanged: form.email = text
                onAccepted: passwordField.field.forceActiveFocus()
            }
            FormTextField {
                id: passwordField
                objectName: "passwordField"
                width: parent.width
                label: "كلمة المرور"
                iconName: "lock_outlined"
                password: true
                hidden: form.passwordHidden
                error: form.passwordError
                onTextChanged: form.password = text
                onToggleHidden: form.togglePasswordHidden()
                onAccepted: form.submit()
            }
            FormErrorBox {
                objectName: "errorBox"
                visible: form.error !== ""
                width: parent.width
                text: form.error
            }
            BusyButton {
                objectName: "submitButton"
                width: parent.width
                label: "إنشاء الحساب"
                busy: form.busy
                onClicked: form.submit()
            }
            Button {
                Accessible.onPressAction: clicked()
                FocusRing { targetRadius: height / 2 }
                objectName: "loginLink"
                flat: true
                anchors.horizontalCenter: parent.horizontalCenter
                text: "لديك حساب؟ تسجيل الدخول"
                font.family: AppTheme.textFamily
                font.weight: Font.Bold
                Material.foreground: AppTheme.primary
                // Back one step, not to a new sign-in screen.
                onClicked: AppScope.navigator.pop()
            }
        }
    }
}
