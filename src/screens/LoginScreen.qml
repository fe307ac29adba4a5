import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivora

// Sign-in: user name or e-mail and password, checked when submitted; the
// site's refusal in the error box; closes itself once signed in.
Page {
    id: root
    objectName: "loginScreen"
    Accessible.name: "تسجيل الدخول"

    readonly property alias state: form

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        title: "تسجيل الدخول"
        showBack: true
        scrolledUnder: flick.contentY > 0
    }

    LoginScreenState {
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
                text: "مرحبًا بك في كيفورا"
                font.family: AppTheme.titleFamily
                font.weight: 800
                font.pixelSize: 22
                color: AppTheme.onSurface
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
            }
            KLabel {
                width: parent.width
                text: "سجّل الدخول للتفاعل والتعليق والنشر."
                font: AppTheme.bodyMedium
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 4 }
            FormTextField {
                id: usernameField
                objectName: "usernameField"
                width: parent.width
                label: "اسم المستخدم أو البريد"
                iconName: "person_outlined"
                error: form.usernameError
                onTextChanged: form.username = text
                onAccepted: passwordField.field.forceActiveFocus()
                Component.onCompleted: field.forceActiveFocus()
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
                label: "دخول"
                busy: form.busy
                onClicked: form.submit()
            }
            Button {
                Accessible.onPressAction: clicked()
                FocusRing { targetRadius: height / 2 }
                objectName: "registerLink"
                flat: true
                anchors.horizontalCenter: parent.horizontalCenter
                text: "ليس لديك حساب؟ أنشئ حسابًا جديدًا"
                font.family: AppTheme.textFamily
                font.weight: Font.Bold
                Material.foreground: AppTheme.primary
                // The registration screen takes this screen's place: closing
                // it returns to whatever opened the sign-in.
                onClicked: {
                    const stack = root.StackView.view
                    if (stack)
                        stack.replace(root, Qt.resolvedUrl("RegisterScreen.qml"))
                }
            }
        }
    }
}
