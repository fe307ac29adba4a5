import QtQuick
import QtQuick.Controls
import Kivora

// Placeholder until the search screen lands: the tab's app bar and a note.
Page {
    objectName: "searchScreen"

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar { title: "بحث" }

    KEmpty {
        anchors.fill: parent
        icon: "search_outlined"
        message: "هذه الصفحة قيد الإنشاء."
    }
}
