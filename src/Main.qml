import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivora

ApplicationWindow {
    id: window

    width: 1100
    height: 760
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "كيفورا"
    locale: Qt.locale("ar_EG")
    color: AppTheme.pageBackground
    font.family: AppTheme.textFamily

    // The toolkit's own controls follow the theme in effect; the views bind
    // AppTheme's colours, which move to a new theme over 200 ms.
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.primary
    Material.background: AppTheme.surface
    Material.foreground: AppTheme.onSurface

    // Every page, dialog and overlay lays out right to left.
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    StackView {
        id: rootNavigator
        objectName: "rootNavigator"
        anchors.fill: parent
        initialItem: RootScaffold {
            miniRadioBar: Component { MiniRadioBar {} }
        }
        Component.onCompleted: AppScope.navigator.attach(rootNavigator)
    }
    // Escape goes back from a pushed page (a modal sheet, when open, takes
    // it first).
    Shortcut {
        sequence: StandardKey.Cancel
        enabled: rootNavigator.depth > 1
        onActivated: AppScope.navigator.pop()
    }
}
