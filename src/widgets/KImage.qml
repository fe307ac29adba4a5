import QtQuick
import QtQuick.Window
import Kivora

// Every remote picture: fetched through the engine's cached network access,
// decoded off the UI thread at the size of its box, cropped to cover it and
// with its corners rounded into the picture itself (see Pictures.source), so
// that it draws as a plain image on any renderer. A tinted box with a small
// spinner while it loads, a tinted box with an icon when there is no address
// or the load fails. Give it a size (width and height, or anchors);
// borderRadius rounds it, placeholder and fallbacks included, all four
// corners or, with topCornersOnly, the top two (a picture at the top of a
// card). `shaded` darkens the picture toward the bottom, in the picture
// itself, for text laid over it (see PictureProvider::Shade); `shownOpacity`
// says how far the picture covers its box, for whatever stands in for the
// shade until then. Only http(s) addresses are loaded: any other (a file, a packaged
// resource, inline data, a relative path) is never opened and shows as no
// picture at all.
Item {
    id: root

    property string url
    property real borderRadius: 0
    property bool topCornersOnly: false
    property bool shaded: false
    // Not asked for yet: the placeholder alone, without its spinner (a
    // carousel's slide that only passes by on its way to another).
    property bool hold: false
    readonly property real shownOpacity: picture.opacity

    // The address loaded: `url` when it may be fetched, else none.
    readonly property string address: Pictures.isAllowed(url) ? url : ""
    readonly property bool hasUrl: address !== ""
    readonly property bool failed: hasUrl && picture.status === Image.Error
    readonly property bool ready: hasUrl && picture.status === Image.Ready

    // Shown: the picture has arrived. It fades in only where it can be
    // seen as it arrives; one kept ready out of sight (a list's next rows,
    // the carousel's next slide) is simply there when it comes into view.
    property bool _shown: false
    property bool _fade: false
    onReadyChanged: {
        _fade = ready && ItemSight.seen(root)
        _shown = ready
    }
    Component.onCompleted: _shown = ready

    readonly property real _ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property bool _sized: width >= 1 && height >= 1

    Rectangle {
        id: placeholder
        objectName: "placeholder"
        anchors.fill: parent
        radius: root.borderRadius
        color: AppTheme.surfaceContainerHighest
        opacity: root._shown ? 0 : 1
        visible: opacity > 0
        Behavior on opacity {
            enabled: root._fade
            NumberAnimation { duration: 1000; easing.type: Easing.OutCubic }
        }

        // Square lower corners.
        Rectangle {
            visible: root.topCornersOnly && root.borderRadius > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.height / 2
            color: parent.color
        }
        // Only for a picture that keeps the reader waiting: one from the
        // disk cache arrives before a spinner would be worth building.
        Timer {
            id: slowLoad
            interval: 300
            running: root.hasUrl && !root.hold && !root.ready && !root.failed
        }
        KSpinner {
            objectName: "spinner"
            anchors.centerIn: parent
            visible: root.hasUrl && !root.hold && !root.ready && !root.failed && !slowLoad.running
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
        // Loaded once the box has its size, decoded at that size.
        source: root.hasUrl && root._sized && !root.hold
                ? Pictures.source(root.address, root.borderRadius * root._ratio, root.topCornersOnly, root.shaded)
                : ""
        sourceSize: Qt.size(Math.ceil(root.width), Math.ceil(root.height))
        fillMode: Image.Stretch
        asynchronous: true
        smooth: true
        opacity: root._shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: root._fade
            NumberAnimation { duration: 250; easing.type: Easing.InCubic }
        }
    }
}
