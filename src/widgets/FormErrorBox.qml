import QtQuick
import Kivora

// The error box of the sign-in forms: the failure's text beside an error
// icon, on the error container colour, corners rounded 10.
Rectangle {
    id: root

    property string text

    implicitHeight: row.implicitHeight + 24
    radius: 10
    color: AppTheme.errorContainer
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Announcer { target: root; text: root.text }

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 12
        spacing: 10

        KIcon {
            name: "error_outline_round"
            size: 20
            color: AppTheme.error
        }
        KLabel {
            objectName: "errorText"
            width: row.width - 30
            text: root.text
            font: AppTheme.bodyMedium
            color: AppTheme.onErrorContainer
            wrapMode: Text.Wrap
        }
    }
}
