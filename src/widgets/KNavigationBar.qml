import QtQuick
import QtQuick.Controls
import Kivora

// The bottom navigation bar of narrow windows: 64 high, bar background, the
// selection indicator the primary colour at 16 %, labels Tajawal 700/11.
// `destinations`: [{label, icon}] where icon is the base name of an outlined
// (not selected) and a round (selected) icon.
Rectangle {
    id: root

    property var destinations: []
    property int currentIndex: 0
    signal selected(int index)

    implicitHeight: 64
    color: AppTheme.barBackground
    Accessible.role: Accessible.PageTabList
    Accessible.name: "التنقل"

    Row {
        anchors.fill: parent

        Repeater {
            model: root.destinations

            // A tab button, so that screen readers hear a tab of a tab bar
            // (on a plain button the toolkit puts back the button role).
            TabButton {
                id: item
                required property var modelData
                required property int index
                readonly property bool current: index === root.currentIndex

                objectName: "navBarItem" + index
                width: root.width / Math.max(1, root.destinations.length)
                height: root.height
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
                        height: 30
                        radius: 15
                        color: item.current ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.16)
                                            : "transparent"
                        KInk {
                            anchors.fill: parent
                            clipRadius: 15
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
                        font.family: AppTheme.textFamily
                        font.weight: Font.Bold
                        font.pixelSize: 11
                        color: item.current ? AppTheme.onSurface : AppTheme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
