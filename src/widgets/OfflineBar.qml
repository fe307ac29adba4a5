import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// A quiet bar over a screen that shows its stored copy because the site
// could not be reached or is failing (`message` says which), with a retry
// (the `retry` signal: onRetry). It takes no space while hidden.
Rectangle {
    id: root
    objectName: "offlineBar"

    // A retry is running: the button waits for it.
    property bool busy: false
    property string message: "لا يوجد اتصال — تُعرض نسخة محفوظة"
    signal retry()

    implicitHeight: visible ? row.implicitHeight + 8 : 0
    // An alert: a screen reader says it when it shows, wherever the focus is.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message
    // The reason changing while the bar shows is said too.
    Announcer { target: root; text: root.message }
    color: AppTheme.surfaceContainerHigh

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8

        KIcon {
            Layout.alignment: Qt.AlignVCenter
            name: "cloud_off_round"
            size: 18
            color: AppTheme.onSurfaceVariant
        }
        KLabel {
            objectName: "offlineMessage"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: root.message
            font: AppTheme.bodyMedium
            color: AppTheme.onSurfaceVariant
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
        KSpinner {
            Layout.alignment: Qt.AlignVCenter
            Layout.margins: 10
            visible: root.busy
            size: 20
            strokeWidth: 2.5
        }
        KIconButton {
            objectName: "offlineRetry"
            Layout.alignment: Qt.AlignVCenter
            visible: !root.busy
            iconName: "refresh_round"
            text: "إعادة المحاولة"
            onClicked: root.retry()
        }
    }
}
