import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivora

// A round icon-only button. `text` is not shown: it is the accessible name
// (and tooltip), which every icon-only button must have.
AbstractButton {
    id: control

    property string iconName
    property real iconSize: 24
    property color color: AppTheme.onSurfaceVariant

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    FocusRing { targetRadius: width / 2 }

    contentItem: Item {
        KIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.enabled ? control.color
                                   : Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.38)
        }
    }
    // The tool tip shows the name as plain text (it may hold a name from the
    // site or the reader); made only while the pointer is over the button.
    Loader {
        objectName: "toolTipLoader"
        active: control.hovered && control.text !== ""
        sourceComponent: ToolTip {
            id: tip
            parent: control
            visible: true
            delay: 600
            text: control.text
            contentItem: KLabel {
                text: tip.text
                font: tip.font
                wrapMode: Text.Wrap
                color: tip.Material.foreground
            }
        }
    }

    background: KInk {
        implicitWidth: 40
        implicitHeight: 40
        clipRadius: width / 2
        pressed: control.pressed
        anchor: control
        active: control.enabled && (control.down || control.visualFocus || control.hovered)
        color: Qt.rgba(control.color.r, control.color.g, control.color.b, 0.12)
    }
}
