import QtQuick
import QtQuick.Controls
import Kivora

// The side rail of wide windows, in the scheme's defaults: surface
// background, secondary-container indicator, labels always shown.
// `destinations` as for KNavigationBar.
Rectangle {
    id: root

    property var destinations: []
    property int currentIndex: 0
    signal selected(int index)

    implicitWidth: 80
    color: AppTheme.surface
    Accessible.role: Accessible.PageTabList
    Accessible.name: "التنقل"

    Column {
        anchors.top: parent.top
        anchors.topMargin: 12
        width: parent.width
        spacing: 4

        Repeater {
            model: root.destinations

            // A tab button, so that screen readers hear a tab of a tab bar
            // (on a plain button the toolkit puts back the button role).
            TabButton {
                id: item
                required property var modelData
                required property int index
                readonly property bool current: index === root.currentIndex

                objectName: "railItem" + index
                width: root.width
                height: 68
                text: modelData.label
                checkable: false
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.PageTab
                padding: 0
                background: null
                Accessible.name: text
                Accessible.selected: current
                Accessible.onPressAction: clicked()
                FocusRing { offset: -3; targetRadius: 12 }
                onClicked: root.selected(index)

                contentItem: Item {
                    Rectangle {
                        id: indicator
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 6
                        width: 56
                        height: 32
                        radius: 16
                        color: item.current ? AppTheme.secondaryContainer : "transparent"
                        KInk {
                            anchors.fill: parent
                            clipRadius: 16
                            pressed: item.pressed
                            anchor: item
                            active: item.down || item.visualFocus || item.hovered
                            color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.1)
                        }
                        KIcon {
                            anchors.centerIn: parent
                            name: item.modelData.icon + (item.current ? "_round" : "_outlined")
                            color: item.current ? AppTheme.onSecondaryContainer : AppTheme.onSurfaceVariant
                        }
                    }
                    KLabel {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: indicator.bottom
                        anchors.topMargin: 4
                        text: item.text
                        font: AppTheme.labelMedium
                        color: item.current ? AppTheme.onSurface : AppTheme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
