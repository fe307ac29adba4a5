import QtQuick
import QtQuick.Controls
import Kivora

// Placeholder until the home screen lands: its app bar and a note.
Page {
    objectName: "homeScreen"

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar {
        titleContent: Row {
            spacing: 8
            Rectangle {
                width: 30
                height: 30
                radius: 8
                color: AppTheme.primary
                Label {
                    anchors.centerIn: parent
                    text: "ك"
                    font.family: AppTheme.titleFamily
                    font.weight: 800
                    font.pixelSize: 18
                    color: "white"
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "كيفورا"
                font.family: AppTheme.titleFamily
                font.weight: 800
                font.pixelSize: 22
                color: AppTheme.onSurface
            }
        }
    }

    KEmpty {
        anchors.fill: parent
        icon: "home_outlined"
        message: "هذه الصفحة قيد الإنشاء."
    }
}
