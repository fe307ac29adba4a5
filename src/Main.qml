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

    // Every page, dialog and overlay lays out right to left.
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    StackView {
        id: rootNavigator
        objectName: "rootNavigator"
        anchors.fill: parent
        initialItem: Page {
            objectName: "rootPage"
        }
        Component.onCompleted: AppScope.navigator.attach(rootNavigator)
    }
}
