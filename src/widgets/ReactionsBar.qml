import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// The bar at the foot of an article: views, the reader's reaction (one of
// six, chosen from a row that opens under the bar), the most given
// reactions with their total, and sharing with the share count. Opening it
// counts a view; everything the reader does shows at once.
Rectangle {
    id: root

    required property var article
    readonly property alias barState: bar

    implicitHeight: column.implicitHeight
    radius: 14
    color: AppTheme.surfaceContainerLow
    border.color: AppTheme.border
    border.width: 1

    ReactionsBarState {
        id: bar
        Component.onCompleted: article = root.article
    }
    ShareSheet {
        id: sheet
        article: root.article
        onShared: bar.onShared()
    }

    component BarDivider: Rectangle {
        Layout.preferredWidth: 1
        Layout.preferredHeight: 22
        Layout.alignment: Qt.AlignVCenter
        color: AppTheme.border
    }

    // A pressable area with the Material ripple, rounded like a pill.
    component Pill: AbstractButton {
        id: pill
        property color tint: "transparent"
        leftPadding: 10
        rightPadding: 10
        topPadding: 6
        bottomPadding: 6
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        FocusRing { targetRadius: height / 2 }
        background: Rectangle {
            radius: height / 2
            color: pill.tint
            KInk {
                anchors.fill: parent
                clipRadius: height / 2
                pressed: pill.pressed
                anchor: pill
                active: pill.down || pill.visualFocus || pill.hovered
                color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.08)
            }
        }
    }

    Column {
        id: column
        width: parent.width

        RowLayout {
            id: mainRow
            width: parent.width
            height: 52
            spacing: 8

            Item { Layout.preferredWidth: 4 }
            KIcon {
                name: "visibility_outlined"
                size: 18
                color: AppTheme.onSurfaceVariant
            }
            KLabel {
                objectName: "views"
                text: bar.viewsText
                font.family: AppTheme.textFamily
                font.pixelSize: 14
                font.bold: true
                color: AppTheme.onSurface
            }
            KLabel {
                text: "مشاهدة"
                font: AppTheme.labelMedium
                color: AppTheme.onSurfaceVariant
            }
            BarDivider {}
            Pill {
                id: trigger
                objectName: "reactionTrigger"
                readonly property bool mine: bar.myReaction !== ""
                text: bar.triggerLabel
                tint: mine ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.14) : "transparent"
                onClicked: bar.toggleOptions()
                contentItem: Row {
                    spacing: 6
                    KLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: bar.triggerEmoji
                        font.pixelSize: 18
                    }
                    KLabel {
                        objectName: "triggerLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: bar.triggerLabel
                        font.family: AppTheme.textFamily
                        font.pixelSize: 14
                        font.bold: trigger.mine
                        color: trigger.mine ? AppTheme.primary : AppTheme.onSurface
                    }
                }
            }
            Row {
                objectName: "summary"
                visible: bar.summaryEmoji !== ""
                spacing: 4
                KLabel {
                    objectName: "summaryEmoji"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.summaryEmoji
                    font.pixelSize: 15
                }
                KLabel {
                    objectName: "summaryTotal"
                    anchors.verticalCenter: parent.verticalCenter
                    text: bar.summaryTotal
                    font: AppTheme.labelMedium
                    color: AppTheme.onSurfaceVariant
                }
            }
            Item { Layout.fillWidth: true }
            BarDivider {}
            Pill {
                objectName: "shareButton"
                text: "مشاركة"
                onClicked: sheet.open()
                contentItem: Row {
                    spacing: 6
                    KIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "share_outlined"
                        size: 18
                        color: AppTheme.onSurfaceVariant
                    }
                    KLabel {
                        objectName: "shares"
                        anchors.verticalCenter: parent.verticalCenter
                        text: bar.sharesText
                        font.family: AppTheme.textFamily
                        font.pixelSize: 14
                        font.bold: true
                        color: AppTheme.onSurface
                    }
                }
            }
            Item { Layout.preferredWidth: 2 }
        }

        // The six options, opening and closing in 200 ms.
        Item {
            objectName: "options"
            width: parent.width
            height: bar.optionsOpen ? options.implicitHeight : 0
            clip: true
            visible: height > 0
            Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

            RowLayout {
                id: options
                width: parent.width
                spacing: 0
                Repeater {
                    model: bar.options
                    delegate: AbstractButton {
                        id: option
                        required property var modelData
                        objectName: "option_" + modelData.kind
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        topPadding: 4
                        bottomPadding: 10
                        text: modelData.label
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: clicked()
                        FocusRing { targetRadius: 22 }
                        onClicked: bar.pick(option.modelData.kind)
                        background: null
                        contentItem: Column {
                            spacing: 4
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 44
                                height: 44
                                radius: 22
                                color: option.modelData.mine
                                       ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.18)
                                       : option.hovered ? AppTheme.surfaceContainerHighest : "transparent"
                                KLabel {
                                    anchors.centerIn: parent
                                    text: option.modelData.emoji
                                    font.pixelSize: 24
                                }
                            }
                            KLabel {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: option.modelData.label
                                font: AppTheme.labelSmall
                                color: option.modelData.mine ? AppTheme.primary : AppTheme.onSurfaceVariant
                            }
                        }
                    }
                }
            }
        }
    }
}
