import QtQuick
import QtQuick.Controls
import Kivora

// The pictures of a figure or a gallery, one at a time over the whole
// window, in their large form decoded at the window's size: previous and
// next by the buttons or the arrow keys, the close button or Escape to leave.
Popup {
    id: viewer

    property var pictures: []
    property int index: 0
    readonly property var current: index >= 0 && index < pictures.length ? pictures[index] : null

    function show(list, at) {
        pictures = list
        index = Math.max(0, Math.min(at, list.length - 1))
        open()
    }
    function next() {
        if (index < pictures.length - 1)
            ++index
    }
    function previous() {
        if (index > 0)
            --index
    }

    objectName: "pictureViewer"
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    background: Rectangle { color: AppTheme.viewerBackdrop }
    onOpened: stage.forceActiveFocus()

    contentItem: Item {
        id: stage
        focus: true
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        // Right to left: the next picture lies to the left.
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Left)
                viewer.next()
            else if (event.key === Qt.Key_Right)
                viewer.previous()
            else
                return
            event.accepted = true
        }

        Image {
            id: large
            objectName: "viewerPicture"
            anchors.fill: parent
            anchors.topMargin: 56
            anchors.bottomMargin: caption.visible ? caption.height + 24 : 56
            anchors.leftMargin: 64
            anchors.rightMargin: 64
            // The large form (the original, or the largest the site offers);
            // the picture as the body shows it when that cannot be had.
            property bool fullFailed: false
            source: !viewer.opened || !viewer.current ? ""
                  : fullFailed ? viewer.current.url : viewer.current.full
            onStatusChanged: {
                if (status === Image.Error && !fullFailed && viewer.current && viewer.current.full !== viewer.current.url)
                    fullFailed = true
            }
            Connections {
                target: viewer
                function onCurrentChanged() { large.fullFailed = false }
            }
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            sourceSize.width: Math.ceil(Math.min(width, 2400) / 64) * 64
            sourceSize.height: Math.ceil(Math.min(height, 2400) / 64) * 64
        }
        KSpinner {
            anchors.centerIn: large
            visible: large.status === Image.Loading
            size: 28
            strokeWidth: 3
            color: AppTheme.onBrand
        }
        Text {
            anchors.centerIn: large
            width: Math.min(large.width, 480)
            visible: large.status === Image.Error
            text: viewer.current && viewer.current.alt !== "" ? viewer.current.alt : "تعذّر تحميل الصورة"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: AppTheme.textFamily
            font.pixelSize: 15
            color: AppTheme.onBrandPressed
        }
        Text {
            objectName: "viewerCounter"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 18
            text: (viewer.index + 1) + " / " + viewer.pictures.length
            visible: viewer.pictures.length > 1
            textFormat: Text.PlainText
            font.family: AppTheme.textFamily
            font.pixelSize: 14
            color: AppTheme.onBrandPressed
        }
        Text {
            id: caption
            objectName: "viewerCaption"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 48, 720)
            visible: text !== ""
            // Built by ArticleBlocks from plain runs.
            text: viewer.current ? viewer.current.caption : ""
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            horizontalAlignment: Text.AlignHCenter
            font.family: AppTheme.textFamily
            font.pixelSize: 14
            color: AppTheme.onBrandPressed
            onLinkActivated: (link) => UrlLauncher.open(link)
        }
        KIconButton {
            objectName: "viewerClose"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 8
            iconName: "close_round"
            text: "إغلاق"
            color: AppTheme.onBrand
            onClicked: viewer.close()
        }
        KIconButton {
            objectName: "viewerPrevious"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: large.verticalCenter
            visible: viewer.pictures.length > 1
            enabled: viewer.index > 0
            iconName: "arrow_forward_round"
            text: "الصورة السابقة"
            color: AppTheme.onBrand
            onClicked: viewer.previous()
        }
        KIconButton {
            objectName: "viewerNext"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: large.verticalCenter
            visible: viewer.pictures.length > 1
            enabled: viewer.index < viewer.pictures.length - 1
            iconName: "arrow_back_round"
            text: "الصورة التالية"
            color: AppTheme.onBrand
            onClicked: viewer.next()
        }
    }
}
