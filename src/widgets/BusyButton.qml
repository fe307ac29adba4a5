import QtQuick
import Kivora

// The main button of a form: filled, full width, and while `busy` disabled
// with a small white progress ring in place of its label. It keeps its
// brand fill while busy so that the ring stays visible.
KFilledButton {
    id: control

    property bool busy: false
    property string label

    enabled: !busy
    text: busy ? "" : label
    implicitHeight: 48
    Accessible.name: label

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 48
        radius: 12
        color: control.busy ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.75)
                            : control.fillColor
    }
    KSpinner {
        objectName: "busyRing"
        anchors.centerIn: parent
        visible: control.busy
        size: 20
        strokeWidth: 2
        color: AppTheme.onBrand
    }
}
