import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T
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

    // The keyboard (listed in the help sheet). Escape or Alt+Left goes back
    // from a pushed page (a modal sheet, when open, takes Escape first).
    Shortcut {
        objectName: "backShortcut"
        sequences: KeyboardShortcuts.back
        enabled: rootNavigator.depth > 1
        onActivated: AppScope.navigator.pop()
    }
    // The screen in sight loads again, where it can.
    Shortcut {
        objectName: "refreshShortcut"
        sequences: KeyboardShortcuts.refresh
        onActivated: {
            const page = rootNavigator.depth > 1 ? rootNavigator.currentItem
                                                 : rootNavigator.get(0).currentTab
            if (page && typeof page.refresh === "function")
                page.refresh()
        }
    }
    // Space plays or pauses the radio unless a text field is being typed in
    // or a button reached from the keyboard takes it as its click: on the
    // radio tab, and anywhere once the radio has been started.
    Shortcut {
        objectName: "playPauseShortcut"
        sequences: KeyboardShortcuts.playPause
        enabled: !window.typing && !window.buttonReached && !!AppScope.radio && AppScope.radio.hasPlaylist
                 && (AppScope.radio.isActive
                     || (rootNavigator.depth === 1 && rootNavigator.currentItem.currentIndex === RootScaffoldState.Radio))
        onActivated: AppScope.radio.toggle()
    }
    readonly property bool typing: {
        const item = activeFocusItem
        return !!item && (item instanceof TextInput || item instanceof TextEdit)
    }
    // Reached with Tab or the arrows, not by a click.
    readonly property bool buttonReached: !!activeFocusItem && activeFocusItem.visualFocus === true
                                          && (activeFocusItem instanceof T.AbstractButton
                                              || activeFocusItem instanceof T.ComboBox)
    Shortcut {
        objectName: "helpShortcut"
        sequences: KeyboardShortcuts.help
        onActivated: shortcutsSheet.open()
    }
    ShortcutsSheet {
        id: shortcutsSheet
        objectName: "shortcutsSheet"
    }
}
