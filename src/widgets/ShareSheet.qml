import QtQuick
import QtQuick.Controls
import Kivora

// The share sheet: four social services, copying the link and the system's
// own sharing. `shared` is emitted whenever a share was made; whoever opens
// the sheet without counting shares simply does not listen to it.
KBottomSheet {
    id: root

    property var article
    signal shared()

    ShareSheetState {
        id: sheet
        onShared: root.shared()
    }
    Binding {
        target: sheet
        property: "article"
        value: root.article
        when: !!root.article
    }
    KSnackBar { id: snackBar }

    component ChannelButton: AbstractButton {
        id: button
        property color tint
        property string iconName
        property string mark

        // 72 wide, plus 2 so that buttons stand 18 apart while rows are 16.
        width: 74
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        FocusRing { targetRadius: 27 }
        background: null
        contentItem: Column {
            spacing: 6
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 54
                height: 54
                radius: 27
                color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.14)
                KInk {
                    anchors.fill: parent
                    clipRadius: 27
                    pressed: button.pressed
                    anchor: button
                    active: button.down || button.visualFocus || button.hovered
                    color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.16)
                }
                KIcon {
                    anchors.centerIn: parent
                    visible: button.mark === ""
                    name: button.iconName
                    size: 26
                    color: button.tint
                }
                // A service mark that is a letter rather than an outline.
                KLabel {
                    anchors.centerIn: parent
                    visible: button.mark !== ""
                    text: button.mark
                    font.family: "sans-serif"
                    font.pixelSize: 28
                    font.weight: Font.Black
                    color: button.tint
                }
            }
            KLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 72
                horizontalAlignment: Text.AlignHCenter
                text: button.text
                font: AppTheme.labelSmall
                color: AppTheme.onSurface
                elide: Text.ElideRight
            }
        }
    }

    Column {
        width: root.availableWidth
        // The sheet lives in the window's overlay, outside the mirrored
        // content: it lays itself out right to left.
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        leftPadding: 20
        rightPadding: 20
        spacing: 18

        KLabel {
            objectName: "shareTitle"
            width: parent.width - 40
            text: "شارك هذا الخبر"
            font.family: AppTheme.titleFamily
            font.pixelSize: 18
            font.bold: true
            color: AppTheme.onSurface
        }
        Flow {
            width: parent.width - 40
            spacing: 16

            Repeater {
                model: sheet.channels
                delegate: ChannelButton {
                    required property var modelData
                    required property int index
                    objectName: "channel" + index
                    text: modelData.label
                    tint: AppTheme.dark && modelData.ink ? AppTheme.onSurface : modelData.color
                    iconName: modelData.icon
                    mark: modelData.mark
                    onClicked: {
                        // The sheet closes whether or not the service opened.
                        sheet.openChannel(index)
                        root.close()
                    }
                }
            }
            ChannelButton {
                objectName: "copyLink"
                text: "نسخ الرابط"
                tint: AppTheme.primary
                iconName: "link_round"
                onClicked: {
                    sheet.copyLink()
                    root.close()
                    snackBar.show("تم نسخ الرابط", 4000)
                }
            }
            ChannelButton {
                objectName: "more"
                text: "المزيد"
                tint: AppTheme.outline
                iconName: "share_outlined"
                onClicked: {
                    root.close()
                    const message = sheet.shareWithSystem()
                    if (message !== "")
                        snackBar.show(message, 4000)
                }
            }
        }
    }
}
