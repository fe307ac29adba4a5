import QtQuick
import QtQuick.Controls
import Kivora

// Placeholder until the account screen lands: its app bar and the theme
// choice, so that the theme can be switched meanwhile.
Page {
    objectName: "accountScreen"

    // Segment order: light, dark, follow the system.
    readonly property var modes: [ThemeProvider.Light, ThemeProvider.Dark, ThemeProvider.System]

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar { title: "حسابي" }

    Column {
        anchors.centerIn: parent
        spacing: 24

        KEmpty {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "person_outlined"
            message: "هذه الصفحة قيد الإنشاء."
        }
        KSegmentedButton {
            objectName: "themeSelector"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 330
            segments: [
                { label: "فاتح", icon: "light_mode_outlined" },
                { label: "داكن", icon: "dark_mode_outlined" },
                { label: "تلقائي", icon: "brightness_auto_outlined" }
            ]
            currentIndex: modes.indexOf(AppScope.theme.mode)
            onActivated: index => AppScope.theme.set(modes[index])
        }
    }
}
