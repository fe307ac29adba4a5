import QtQuick
import QtQuick.Controls
import Kivora

// The theme's chip: 32 high, corners rounded 8, on the highest surface
// container, label in the large label style. Action chip by default;
// `checkable` makes it a filter chip (selected: secondary container and a
// check mark); `deletable` adds a remove button (signal `deleteRequested`).
AbstractButton {
    id: control

    property string iconName
    property bool deletable: false
    signal deleteRequested()

    readonly property color labelColor: checked ? AppTheme.onSecondaryContainer : AppTheme.onSurfaceVariant
    readonly property string leadingIcon: checkable && checked ? "check_round" : iconName

    implicitHeight: 32
    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    leftPadding: leadingIcon !== "" ? 8 : 12
    rightPadding: deletable ? 4 : 12
    font: AppTheme.labelLarge
    focusPolicy: Qt.StrongFocus
    Accessible.role: checkable ? Accessible.CheckBox : Accessible.Button
    Accessible.name: text
    Accessible.checkable: checkable
    Accessible.checked: checked
    // What a click does: a filter chip flips, then `clicked`.
    Accessible.onPressAction: {
        if (checkable)
            toggle()
        clicked()
    }
    FocusRing { targetRadius: 8 }
    Accessible.onToggleAction: {
        if (checkable)
            toggle()
        clicked()
    }

    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            KIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.leadingIcon !== ""
                name: control.leadingIcon
                size: 18
                color: control.checked ? AppTheme.onSecondaryContainer : AppTheme.primary
            }
            KLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.labelColor
            }
            KIconButton {
                objectName: "removeButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.deletable
                width: 24
                height: 24
                iconName: "close_round"
                iconSize: 18
                text: "إزالة " + Bidi.isolate(control.text)
                onClicked: control.deleteRequested()
            }
        }
    }
    background: Rectangle {
        radius: 8
        color: control.checked ? AppTheme.secondaryContainer : AppTheme.surfaceContainerHighest
        KInk {
            anchors.fill: parent
            clipRadius: 8
            pressed: control.pressed
            anchor: control
            active: control.down || control.visualFocus || control.hovered
            color: Qt.rgba(control.labelColor.r, control.labelColor.g, control.labelColor.b, 0.12)
        }
    }
}
