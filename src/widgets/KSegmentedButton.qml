import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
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

    KRoundClip {
        anchors.fill: parent
        radius: height / 2

        Row {
            anchors.fill: parent

            Repeater {
                model: root.segments

                AbstractButton {
                    id: segment
                    required property var modelData
                    required property int index
                    readonly property bool current: index === root.currentIndex

                    objectName: "segment" + index
                    width: root.width / Math.max(1, root.segments.length)
                    height: root.height
                    text: modelData.label
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: current
                    onClicked: if (!current) root.activated(index)

                    background: Rectangle {
                        color: segment.current ? AppTheme.secondaryContainer : "transparent"
                        Ripple {
                            anchors.fill: parent
                            clip: true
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
