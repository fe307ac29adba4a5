import QtQuick
import Kivora

// Every remote picture: loaded through the engine's cached network access,
// scaled to cover its box. A tinted box with a small spinner while it loads,
// a tinted box with an icon when there is no address or the load fails.
// Give it a size (width and height, or anchors); borderRadius rounds it,
// placeholder and fallbacks included. Only http(s) addresses are loaded:
// any other (a file, a packaged resource, inline data, a relative path) is
// never opened and shows as no picture at all.
Item {
    id: root

    property string url
    property int fit: Image.PreserveAspectCrop
    property real borderRadius: 0

    // The address loaded: `url` when it may be fetched, else none.
    readonly property string address: Pictures.isAllowed(url) ? url : ""
    readonly property bool hasUrl: address !== ""
    readonly property bool failed: hasUrl && picture.status === Image.Error
    readonly property bool ready: hasUrl && picture.status === Image.Ready

    KRoundClip {
        anchors.fill: parent
        radius: root.borderRadius

        Rectangle {
            id: placeholder
            objectName: "placeholder"
            anchors.fill: parent
            color: AppTheme.surfaceContainerHighest
            opacity: root.ready ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 1000; easing.type: Easing.OutCubic } }

            KSpinner {
                objectName: "spinner"
                anchors.centerIn: parent
                visible: root.hasUrl && !root.ready && !root.failed
                size: 22
                strokeWidth: 2
            }
            KIcon {
                objectName: "fallbackIcon"
                anchors.centerIn: parent
                visible: !root.hasUrl || root.failed
                name: root.failed ? "broken_image_outlined" : "image_outlined"
                size: root.failed ? 28 : 32
                color: AppTheme.onSurfaceVariant
            }
        }
        Image {
            id: picture
            objectName: "picture"
            anchors.fill: parent
            source: root.address
            fillMode: root.fit
            asynchronous: true
            smooth: true
            mipmap: true
            opacity: root.ready ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InCubic } }
        }
    }
}
