import QtQuick
import QtQuick.Controls
import Kivora

// The theme's text field: filled with the highest surface container,
// corners rounded 12, no line; padding 16 by 14; the label floats to the top
// when the field has focus or text, aligned to the start.
TextField {
    id: control

    property string label

    readonly property bool floated: activeFocus || text !== "" || preeditText !== ""

    leftPadding: 16
    rightPadding: 16
    topPadding: label !== "" ? 24 : 14
    bottomPadding: label !== "" ? 8 : 14
    font: AppTheme.bodyLarge
    color: AppTheme.onSurface
    selectionColor: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.35)
    selectedTextColor: AppTheme.onSurface
    placeholderTextColor: AppTheme.onSurfaceVariant
    // The hint shows only once the label has moved out of its way.
    placeholderText: ""
    horizontalAlignment: TextInput.AlignLeft
    Accessible.name: label !== "" ? label : placeholderText

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: control.label !== "" ? 56 : 48
        radius: 12
        color: AppTheme.surfaceContainerHighest
    }

    KLabel {
        id: floatingLabel
        visible: control.label !== ""
        anchors.left: parent.left
        anchors.leftMargin: control.leftPadding
        y: control.floated ? 7 : (control.height - height) / 2
        text: control.label
        font.family: AppTheme.textFamily
        font.pixelSize: control.floated ? 12 : 16
        color: control.activeFocus ? AppTheme.primary : AppTheme.onSurfaceVariant
        Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        Behavior on font.pixelSize { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }
}
