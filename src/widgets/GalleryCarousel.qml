import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Kivora

// The featured stories as full-width picture slides, one at a time, with a
// row of dots under them. Every 5 seconds it moves on by itself, after the
// last back to the first; the reader may also swipe, which leaves the
// rhythm of the automatic advance alone. A tap on a slide opens its article.
Item {
    id: root

    property var articles: []

    // The first 10, replaced only when they are other articles, so that a
    // page appended further down keeps the slide shown.
    property var _slides: []
    // The slide shown, as the view last reported it.
    readonly property int index: _index
    property int _index: 0
    readonly property int count: _slides.length
    // For tests.
    readonly property alias advanceTimer: advance
    readonly property alias view: view

    // While an automatic move passes over slides on its way (from the last
    // back to the first), the slide it is headed for; -1 otherwise. The
    // slides built only to be passed over do not ask for their pictures.
    property int _moveTarget: -1
    readonly property int _sweepTo: slide.running || slideSteps.running ? _moveTarget : -1

    implicitWidth: 320
    implicitHeight: count > 0 ? 250 + 10 + 7 : 0

    function _sameArticles(a, b) {
        if (a.length !== b.length)
            return false
        for (let i = 0; i < a.length; ++i)
            if (a[i].id !== b[i].id)
                return false
        return true
    }
    function _takeSlides() {
        const next = (articles || []).slice(0, 10)
        if (!_sameArticles(next, _slides)) {
            _slides = next
            _index = Math.min(_index, Math.max(0, next.length - 1))
        }
    }
    onArticlesChanged: _takeSlides()

    // The automatic advance: from the slide shown to the next one, wrapping
    // after the last.
    function advanceOnce() {
        if (!root.visible || root.count < 2 || view.width <= 0 || view.moving)
            return
        root.animateTo((root._index + 1) % root.count)
    }
    function animateTo(target) {
        _stopSlide()
        const from = view.contentX
        view.positionViewAtIndex(target, ListView.Beginning)
        const to = view.contentX
        view.contentX = from
        _moveTarget = Math.abs(target - _index) > 1 ? target : -1
        if (_halfRate) {
            slideSteps.run(from, to)
        } else {
            slide.from = from
            slide.to = to
            slide.start()
        }
    }
    function _stopSlide() {
        slide.stop()
        slideSteps.stop()
    }

    // On when the carousel first appears with more than one slide; swipes
    // do not restart it. It stops while the carousel cannot be seen (another
    // tab, a page over it, a minimised, hidden or covered window).
    property bool _autoplay: false
    readonly property bool _seen: visible && Window.window !== null
                                  && Window.visibility !== Window.Hidden
                                  && Window.visibility !== Window.Minimized
                                  && !WindowSight.covered
    Timer {
        id: advance
        interval: 5000
        repeat: true
        // Not on a desktop that asks for less motion: the reader moves it.
        running: root._autoplay && root._seen && !ReducedMotion.active
        onTriggered: root.advanceOnce()
    }
    Component.onCompleted: {
        _takeSlides()
        _autoplay = count >= 2
    }

    // On a GPU the slide and the dots follow the display's frames. Without
    // one every frame repaints the whole banner, and an animation of the
    // scene draws one at every refresh: there they step on the scene clock
    // about 30 times a second instead, on the same frames as the ticker.
    readonly property bool _halfRate: GraphicsInfo.api === GraphicsInfo.Software

    // The slide moves the view by whole pixels: at a fraction of a pixel
    // every picture and line of text would be resampled at each frame,
    // which the software renderer pays for dearly.
    property real _slideX: 0
    on_SlideXChanged: if (slide.running) view.contentX = Math.round(_slideX)
    NumberAnimation {
        id: slide
        target: root
        property: "_slideX"
        duration: 450
        // The standard ease-in-out curve.
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0.0, 0.58, 1.0, 1.0, 1.0]
    }
    TimedTween {
        id: slideSteps
        duration: 450
        onValueChanged: if (running) view.contentX = Math.round(value)
    }

    // The dots: the one that became current widens into the primary colour
    // while the one before narrows back, over 250 ms.
    property int _dotBefore: -1
    property int _dotNow: 0
    on_IndexChanged: {
        _dotBefore = _dotNow
        _dotNow = _index
        if (_halfRate)
            dotSteps.run(0, 1)
        else
            dotChange.restart()
    }
    property real _dotChange: 1
    readonly property real _dotShown: _halfRate ? dotSteps.value : _dotChange
    NumberAnimation {
        id: dotChange
        target: root
        property: "_dotChange"
        from: 0
        to: 1
        duration: 250
    }
    TimedTween {
        id: dotSteps
        value: 1
        duration: 250
        linear: true
    }
    function _dotEmphasis(index) {
        if (index === _dotNow)
            return _dotShown
        if (index === _dotBefore)
            return 1 - _dotShown
        return 0
    }

    ListView {
        id: view
        objectName: "galleryView"
        Accessible.role: Accessible.List
        Accessible.name: "أبرز الأخبار"
        KeyboardList { view: view; horizontal: true }
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: root.count > 0 ? 250 : 0
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        boundsBehavior: Flickable.StopAtBounds
        highlightRangeMode: ListView.NoHighlightRange
        // Nothing beyond the first slide until it is on screen; after that
        // the slides on either side of the one shown, so that the next move
        // finds its slide with its picture. The others are let go with their
        // pictures: ten decoded banners would hold about 10 MiB for a view
        // that shows one. (A pixel short of a slide: one that only touches
        // the buffer's edge, two slides away, would be kept too.)
        cacheBuffer: viewFrame.painted ? Math.max(0, width - 1) : 0
        FirstFrame { id: viewFrame; window: view.Window.window }
        clip: true
        model: root._slides

        onDraggingChanged: if (dragging) root._stopSlide()
        // The current slide is the one under the middle of the view, during
        // a swipe as during an automatic move.
        onContentXChanged: {
            const hit = indexAt(contentX + width / 2, height / 2)
            if (hit >= 0 && hit !== root._index)
                root._index = hit
        }

        delegate: Slide {
            required property var modelData
            required property int index
            width: view.width
            height: view.height
            article: modelData
            // The picture is asked for once the slide is shown or next to the
            // one shown, and not while a move only passes over it: those are
            // let go again once the move has ended.
            wanted: Math.abs(index - root._index) <= 1 && (root._sweepTo < 0 || index === root._sweepTo)
        }
    }

    // The dots, placed by bindings rather than a Row: a Row lays out in the
    // frame's polish, and a change made there asks for yet another frame,
    // which on the software renderer would double the frames of every step.
    // The emphasis of all dots adds up to one, so the row's width holds.
    readonly property bool _rtl: LayoutMirroring.enabled
    readonly property int _dotSlot: 7 + 6
    readonly property int _dotGrowth: 15
    // How far the start edge of dot `index` is from the row's start edge.
    function _dotOffset(index) {
        let grown = 0
        if (_dotNow < index)
            grown += _dotEmphasis(_dotNow)
        if (_dotBefore >= 0 && _dotBefore !== _dotNow && _dotBefore < index)
            grown += _dotEmphasis(_dotBefore)
        return index * _dotSlot + _dotGrowth * grown
    }
    Item {
        id: dots
        objectName: "galleryDots"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: view.bottom
        anchors.topMargin: 10
        visible: root.count > 0
        width: root.count * root._dotSlot + root._dotGrowth
        height: 7

        Repeater {
            model: root.count
            delegate: Item {
                required property int index
                readonly property bool current: index === root._index
                readonly property real emphasis: root._dotEmphasis(index)
                readonly property real _start: root._dotOffset(index)
                x: root._rtl ? dots.width - _start - width : _start
                width: bar.width + 6
                height: 7

                Rectangle {
                    id: bar
                    objectName: "galleryDot"
                    anchors.centerIn: parent
                    height: 7
                    radius: 4
                    width: 7 + root._dotGrowth * parent.emphasis
                    color: Qt.tint(AppTheme.outlineVariant, Qt.rgba(AppTheme.primary.r, AppTheme.primary.g,
                                                                     AppTheme.primary.b, parent.emphasis))
                }
            }
        }
    }

    // One featured story: its picture darkened toward the bottom, with its
    // category, title and age over it.
    component Slide: AbstractButton {
        id: slideItem
        objectName: "gallerySlide"

        property var article
        property bool wanted: true
        // Once asked for, the picture stays while the slide does.
        property bool _settled: false
        onWantedChanged: if (wanted) _settled = true
        Component.onCompleted: if (wanted) _settled = true

        ArticleFacts { id: facts; article: slideItem.article }

        padding: 0
        text: facts.title
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        FocusRing { offset: -3; targetRadius: 18 }
        onClicked: facts.open()

        // Each layer rounds its own corners: no clipping layer.
        contentItem: Item {
            KImage {
                id: slidePicture
                objectName: "slidePicture"
                anchors.fill: parent
                url: facts.pictureUrl
                borderRadius: 18
                shaded: true
                hold: !slideItem._settled
            }
            // The shade over the placeholder: the picture brings its own, so
            // no gradient is painted at each frame of a slide.
            Rectangle {
                objectName: "slideShade"
                anchors.fill: parent
                radius: 18
                opacity: 1 - slidePicture.shownOpacity
                visible: opacity > 0
                gradient: Gradient {
                    GradientStop { position: 0.45; color: "transparent" }
                    GradientStop { position: 1.0; color: Qt.rgba(AppTheme.scrim.r, AppTheme.scrim.g, AppTheme.scrim.b, 0.87) }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: AppTheme.onBrand
                opacity: slideItem.hovered ? 0.04 : 0
            }
            Column {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16

                Rectangle {
                    objectName: "slideCategory"
                    anchors.left: parent.left
                    visible: facts.hasCategory
                    width: categoryText.implicitWidth + 16
                    height: categoryText.implicitHeight + 6
                    radius: 6
                    color: AppTheme.primary
                    KLabel {
                        id: categoryText
                        anchors.centerIn: parent
                        text: facts.categoryName
                        font.family: AppTheme.textFamily
                        font.weight: Font.Bold
                        font.pixelSize: 12
                        color: AppTheme.onBrand
                    }
                }
                Item { width: 1; height: 8 }
                KLabel {
                    objectName: "slideTitle"
                    width: parent.width
                    text: facts.title
                    font.family: AppTheme.titleFamily
                    font.weight: 800
                    font.pixelSize: 18
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.round(font.pixelSize * 1.4)
                    color: AppTheme.onBrand
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Item { width: 1; height: 4 }
                KLabel {
                    width: parent.width
                    text: facts.relativeTime
                    font.family: AppTheme.textFamily
                    font.pixelSize: 12
                    color: Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, 0.7)
                    elide: Text.ElideRight
                }
            }
        }
    }
}
