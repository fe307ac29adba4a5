import QtQuick
import QtQuick.Controls.Material
import Kivora

// Shown instead of the app when the site address setting is refused: why,
// and the address as it was given (plain text, whatever it holds). Closing
// it ends the run.
Window {
    id: window

    required property string address
    required property string reason

    // As tall as what it says, and no taller or shorter.
    readonly property real fitHeight: content.implicitHeight + 48

    width: 480
    height: fitHeight
    minimumWidth: 360
    Component.onCompleted: fit()
    onFitHeightChanged: fit()
    // The limits open before the height moves and close after it: bound to
    // the height, the old ones clamped the new height on Windows.
    function fit() {
        minimumHeight = Math.min(minimumHeight, fitHeight)
        maximumHeight = Math.max(maximumHeight, fitHeight)
        height = fitHeight
        minimumHeight = fitHeight
        maximumHeight = fitHeight
    }
    visible: true
    title: "كيفورا"
    color: AppTheme.pageBackground

    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.primary

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    Shortcut {
        sequences: [StandardKey.Cancel, "Return", "Enter"]
        onActivated: window.close()
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 14

        Row {
            spacing: 10
            KIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "error_outline_round"
                size: 28
                color: AppTheme.error
            }
            KLabel {
                objectName: "heading"
                anchors.verticalCenter: parent.verticalCenter
                text: "تعذّر تشغيل كيفورا"
                font.family: AppTheme.titleFamily
                font.weight: 800
                font.pixelSize: 20
                color: AppTheme.onSurface
                Accessible.role: Accessible.Heading
            }
        }
        KLabel {
            objectName: "reason"
            width: parent.width
            text: window.reason
            wrapMode: Text.Wrap
            font: AppTheme.bodyLarge
            color: AppTheme.onSurface
        }
        Rectangle {
            width: parent.width
            height: addressText.implicitHeight + 20
            radius: 10
            color: AppTheme.surfaceContainerHigh
            Accessible.role: Accessible.StaticText
            Accessible.name: "العنوان: " + window.address

            KLabel {
                id: addressText
                objectName: "address"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: 12
                // An address reads left to right, whatever the layout.
                LayoutMirroring.enabled: false
                horizontalAlignment: Text.AlignLeft
                text: window.address
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 4
                elide: Text.ElideRight
                font.family: "monospace"
                font.pixelSize: 14
                color: AppTheme.onSurface
            }
        }
        KLabel {
            objectName: "hint"
            width: parent.width
            text: "اضبط متغيّر البيئة KIVORA_SITE_URL على عنوان موقع يبدأ بـ https، ثم أعد تشغيل البرنامج."
            wrapMode: Text.Wrap
            font: AppTheme.bodyMedium
            color: AppTheme.onSurfaceVariant
        }
        KFilledButton {
            objectName: "closeButton"
            // At the end of the line: the left side, right to left.
            anchors.right: parent.right
            text: "إغلاق"
            onClicked: window.close()
        }
    }
}
