import QtQuick
import QtQuick.Controls
import Kivora

// The segmented selector: segments of equal width in an outlined pill, one
// selected (secondary container, a check mark in place of its icon).
// `segments`: [{label, icon}] with icon a KIcon name; signal `activated(index)`.
Item {
    id: root

    property var segments: []
    property int currentIndex: 0
    signal activated(int index)

    implicitHeight: 40
    implicitWidth: 120 * Math.max(1, segments.length)
    Accessible.role: Accessible.Grouping

    // The end segments round their outer side themselves: no clipping layer.
    Item {
        anchors.fill: parent

        Row {
            anchors.fill: parent

            Repeater {
                model: root.segments

                // A radio button, so that a screen reader hears one of a
                // group and which is chosen: on other controls the toolkit
                // puts its own role and states back once accessibility is on.
                RadioButton {
                    id: segment
                    required property var modelData
                    required property int index
                    readonly property bool current: index === root.currentIndex
                    readonly property bool first: index === 0
                    readonly property bool last: index === root.segments.length - 1

                    objectName: "segment" + index
                    width: root.width / Math.max(1, root.segments.length)
                    height: root.height
                    text: modelData.label
                    focusPolicy: Qt.StrongFocus
                    padding: 0
                    spacing: 0
                    indicator: Item {}
                    // Shows the chosen one; a tap asks for the change.
                    autoExclusive: false
                    checked: current
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: current
                    Accessible.onPressAction: clicked()
                    FocusRing { targetRadius: height / 2 }
                    onClicked: {
                        checked = Qt.binding(() => segment.current)
                        if (!current)
                            root.activated(index)
                    }

                    background: Rectangle {
                        radius: segment.first || segment.last ? height / 2 : 0
                        color: segment.current ? AppTheme.secondaryContainer : "transparent"
                        // Square on the side toward the other segments (the
                        // end edge of the first, the start edge of the last).
                        Rectangle {
                            visible: parent.radius > 0 && !(segment.first && segment.last)
                            anchors.top: parent.top
                            anchors.bottom: parent.bottom
                            anchors.right: segment.first ? parent.right : undefined
                            anchors.left: segment.last ? parent.left : undefined
                            width: parent.width / 2
                            color: parent.color
                        }
                        KInk {
                            anchors.fill: parent
                            clip: true
                            clipRadius: parent.radius
                            pressed: segment.pressed
                            anchor: segment
                            active: segment.down || segment.visualFocus || segment.hovered
                            color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.1)
                        }
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            KIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: segment.current ? "check_round" : (segment.modelData.icon || "")
                                visible: name !== ""
                                size: 18
                                color: segment.current ? AppTheme.onSecondaryContainer : AppTheme.onSurface
                            }
                            KLabel {
                                anchors.verticalCenter: parent.verticalCenter
                                text: segment.text
                                font: AppTheme.labelLarge
                                color: segment.current ? AppTheme.onSecondaryContainer : AppTheme.onSurface
                            }
                        }
                    }
                    // The line between this segment and the next.
                    Rectangle {
                        anchors.right: parent.right
                        width: 1
                        height: parent.height
                        visible: segment.index < root.segments.length - 1
                        color: AppTheme.outline
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: AppTheme.outline
    }
}
