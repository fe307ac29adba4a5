import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kivora

// One article presented as breaking news in a red-framed card. A tap on the
// body opens it; the close button only emits dismissed(): the home screen
// decides what closing means, and removes the banner.
Item {
    id: root

    required property var article
    signal dismissed()

    ArticleFacts { id: facts; article: root.article }

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: AppTheme.surface
    }
    // Clipped to the box; the header rounds its own top corners.
    Item {
        anchors.fill: parent
        clip: true

        Column {
            id: column
            width: root.width

            Rectangle {
                objectName: "bannerHeader"
                width: parent.width
                height: 36
                radius: 16
                color: AppTheme.alert

                // Square lower corners.
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: parent.height - parent.radius
                    color: AppTheme.alert
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 4
                    spacing: 0

                    KIcon { name: "bolt_round"; size: 18; color: AppTheme.onBrand }
                    KLabel {
                        Layout.leftMargin: 6
                        text: "خبر عاجل"
                        font.family: AppTheme.titleFamily
                        font.weight: 800
                        font.pixelSize: 13
                        color: AppTheme.onBrand
                    }
                    Item { Layout.fillWidth: true }
                    KIconButton {
                        objectName: "dismissButton"
                        implicitWidth: 32
                        implicitHeight: 32
                        iconName: "close_round"
                        iconSize: 18
                        color: AppTheme.onBrand
                        text: "إغلاق"
                        onClicked: root.dismissed()
                    }
                }
            }
            AbstractButton {
                id: body
                objectName: "bannerBody"
                width: parent.width
                padding: 12
                text: facts.title
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: "خبر عاجل: " + facts.title
                Accessible.onPressAction: clicked()
                FocusRing { offset: -3; targetRadius: 16 }
                onClicked: facts.open()

                background: KInk {
                    clip: true
                    clipRadius: 16
                    pressed: body.pressed
                    anchor: body
                    active: body.down || body.visualFocus || body.hovered
                    color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.08)
                }
                contentItem: RowLayout {
                    spacing: 0

                    KImage {
                        objectName: "bannerPicture"
                        Layout.preferredWidth: 84
                        Layout.preferredHeight: 84
                        url: facts.thumbnailUrl
                        borderRadius: 10
                    }
                    Column {
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 4

                        KLabel {
                            objectName: "bannerTitle"
                            width: parent.width
                            text: facts.title
                            font.family: AppTheme.titleFamily
                            font.weight: 800
                            font.pixelSize: 15 // 14.5, to the whole pixel
                            lineHeightMode: Text.FixedHeight
                            lineHeight: Math.round(font.pixelSize * 1.4)
                            color: AppTheme.onSurface
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                        }
                        KLabel {
                            width: parent.width
                            text: facts.relativeTime
                            font: AppTheme.labelSmall
                            color: AppTheme.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                    }
                    // Toward the end edge, which is the left one.
                    KIcon {
                        Layout.leftMargin: 8
                        name: "chevron_left_round"
                        size: 24
                        color: AppTheme.onSurfaceVariant
                    }
                }
            }
        }
    }
    // Over the content, so that the header's red does not hide the frame.
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: 1.5
        border.color: AppTheme.alert
    }
}
