import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivora

// The filled button, and with `tonal` the tonal one: corners rounded 12,
// label in Tajawal bold, an optional leading icon (a KIcon name).
Button {
    id: control

    property bool tonal: false
    property string iconName

    readonly property color fillColor: !enabled ? Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.12)
                                       : tonal ? AppTheme.secondaryContainer : AppTheme.primary
    readonly property color labelColor: !enabled ? Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.38)
                                        : tonal ? AppTheme.onSecondaryContainer : AppTheme.onPrimary

    implicitHeight: 40
    topInset: 0
    bottomInset: 0
    leftPadding: 24
    rightPadding: 24
    font.family: AppTheme.textFamily
    font.weight: Font.Bold
    font.pixelSize: 14
    Accessible.name: text
    Accessible.onPressAction: clicked()
    FocusRing { targetRadius: 12 }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            KIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName !== ""
                name: control.iconName
                size: 18
                color: control.labelColor
            }
            KLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.labelColor
            }
        }
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: 12
        color: control.fillColor
        KInk {
            anchors.fill: parent
            clipRadius: 12
            pressed: control.pressed
            anchor: control
            active: control.enabled && (control.down || control.visualFocus || control.hovered)
            color: Qt.rgba(control.labelColor.r, control.labelColor.g, control.labelColor.b, 0.14)
        }
    }
}
