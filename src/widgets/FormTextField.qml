import QtQuick
import Kivora

// A form field: the theme's text field with an icon in front, an optional
// eye button at the end for passwords, and the validator's message under it.
Column {
    id: root

    property alias label: input.label
    property alias text: input.text
    property alias inputMethodHints: input.inputMethodHints
    property string iconName
    // The validator's message; empty while the text passes.
    property string error
    property bool password: false
    property bool hidden: true
    readonly property alias field: input

    signal toggleHidden()
    signal accepted()

    spacing: 4

    KTextField {
        id: input
        width: parent.width
        // The same on both sides: the icon sits at the start edge and the
        // eye at the end edge whichever way the layout runs.
        leftPadding: Math.max(root.iconName !== "" ? 48 : 16, root.password ? 52 : 16)
        rightPadding: leftPadding
        echoMode: root.password && root.hidden ? TextInput.Password : TextInput.Normal
        onAccepted: root.accepted()

        KIcon {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: root.iconName !== ""
            name: root.iconName
            size: 22
            color: root.error !== "" ? AppTheme.error : AppTheme.onSurfaceVariant
        }
        KIconButton {
            objectName: "eyeButton"
            visible: root.password
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            iconName: root.hidden ? "visibility_outlined" : "visibility_off_outlined"
            text: root.hidden ? "إظهار كلمة المرور" : "إخفاء كلمة المرور"
            focusPolicy: Qt.NoFocus
            onClicked: root.toggleHidden()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            x: 8
            width: parent.width - 16
            height: 2
            radius: 1
            visible: root.error !== ""
            color: AppTheme.error
        }
    }
    KLabel {
        objectName: "fieldError"
        visible: root.error !== ""
        width: parent.width
        leftPadding: 16
        text: root.error
        font: AppTheme.bodySmall
        color: AppTheme.error
        wrapMode: Text.Wrap
    }
}
