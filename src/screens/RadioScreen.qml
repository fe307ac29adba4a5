import QtQuick
import QtQuick.Controls
import Kivora

// Placeholder until the radio screen lands: the tab's app bar and a note.
Page {
    objectName: "radioScreen"

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar { title: "الراديو" }

    KEmpty {
        anchors.fill: parent
        icon: "radio_outlined"
        message: "هذه الصفحة قيد الإنشاء."
    }
}
