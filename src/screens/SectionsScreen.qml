import QtQuick
import QtQuick.Controls
import Kivora

// Placeholder until the sections screen lands: the tab's app bar and a note.
Page {
    objectName: "sectionsScreen"

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar { title: "الأقسام" }

    KEmpty {
        anchors.fill: parent
        icon: "grid_view_outlined"
        message: "هذه الصفحة قيد الإنشاء."
    }
}
