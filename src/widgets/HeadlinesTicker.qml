import QtQuick
import QtQuick.Controls
import Kivora

// A thin strip with a red "عاجل" label and a pulsing dot, beside which the
// headlines of the first 20 articles run toward the end edge without end.
// The strip moves only while it can be seen: its steps and the dot's pulse
// stop while the tab is not shown or the window is minimised, hidden or
// covered by other windows, and start again where they stopped.
// TickerMotion moves the strip and pulses the dot itself: nothing here runs
// per frame.
// With less motion asked for, the strip gives way to one whole headline at
// a time, replaced in place by the next every few seconds (TickerRotation),
// and held while the reader points at it or has it focused.
Item {
    id: root

    property var articles: []

    // The first 20, replaced only when they are other articles, so that a
    // page appended further down leaves the strip's delegates alone.
    property var _headlines: []
    readonly property bool _shown: _headlines.length > 0
    // Whether anything of the strip can reach the screen.
    readonly property bool live: _shown && visible && Window.window !== null
                                 && Window.visibility !== Window.Hidden
                                 && Window.visibility !== Window.Minimized
                                 && !WindowSight.covered
    readonly property bool _rtl: LayoutMirroring.enabled
    // For tests: the movement, which is also what drives the frames.
    readonly property alias motion: motion
    readonly property alias frames: motion
    readonly property alias firstCopy: firstCopy
    readonly property alias rotation: rotation
    readonly property bool _oneAtATime: ReducedMotion.active

    implicitWidth: _shown ? 320 : 0
    implicitHeight: _shown ? 38 : 0
    clip: true

    function _sameArticles(a, b) {
        if (a.length !== b.length)
            return false
        for (let i = 0; i < a.length; ++i)
            if (a[i].id !== b[i].id || a[i].title !== b[i].title)
                return false
        return true
    }
    function _takeHeadlines() {
        const next = (articles || []).slice(0, 20)
        if (_sameArticles(next, _headlines))
            return
        const hadSome = _headlines.length > 0
        _headlines = next
        if (hadSome)
            motion.remeasure()
        rotation.restart()
    }
    onArticlesChanged: _takeHeadlines()
    Component.onCompleted: _takeHeadlines()

    TickerMotion {
        id: motion
        strip: pair
        lane: lane
        measure: firstCopy
        pulse: pulseDot
        rightToLeft: root._rtl
        // Under less motion the strip stands aside for one headline at a
        // time.
        running: root.live && !root._oneAtATime
    }
    TickerRotation {
        id: rotation
        count: root._headlines.length
        running: root.live && root._oneAtATime
        paused: single.hovered || single.activeFocus
    }

    Rectangle {
        anchors.fill: parent
        visible: root._shown
        color: AppTheme.tickerBackground

        Rectangle {
            id: label
            objectName: "tickerLabel"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: labelRow.implicitWidth + 24
            color: AppTheme.alert

            Row {
                id: labelRow
                anchors.centerIn: parent
                spacing: 6

                Rectangle {
                    id: pulseDot
                    objectName: "pulseDot"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: AppTheme.onBrand
                    opacity: 0.35
                }
                KLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "عاجل"
                    font.family: AppTheme.titleFamily
                    font.weight: 800
                    font.pixelSize: 13
                    color: AppTheme.onBrand
                }
            }
        }

        Item {
            id: lane
            objectName: "tickerLane"
            anchors.left: label.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            clip: true

            // Two identical copies side by side (the first at the start
            // edge); the pair moves by one copy's width per cycle.
            Row {
                id: pair
                objectName: "tickerPair"
                visible: !root._oneAtATime
                anchors.verticalCenter: parent.verticalCenter
                // x: placed by the motion.

                Row {
                    id: firstCopy
                    objectName: "tickerFirstCopy"
                    Repeater {
                        model: root._headlines
                        delegate: HeadlineSlot {}
                    }
                }
                Row {
                    objectName: "tickerSecondCopy"
                    Repeater {
                        model: root._headlines
                        delegate: HeadlineSlot {}
                    }
                }
            }

            SingleHeadline {
                id: single
                objectName: "tickerSingle"
                visible: root._oneAtATime
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - 16)
                article: root._headlines.length > 0 ? root._headlines[Math.min(rotation.index, root._headlines.length - 1)] : null
            }
        }
    }

    // The place of one headline in a copy. The motion hides the headline
    // while it lies outside the lane; the slot keeps its width in the row.
    component HeadlineSlot: Item {
        id: slot
        required property var modelData
        width: headline.width
        height: headline.height
        TickerItem { id: headline; article: slot.modelData }
    }

    // One headline: its category in the primary colour when it has one, the
    // title, and a separator. A tap opens the article.
    component TickerItem: AbstractButton {
        id: item
        objectName: "tickerItem"

        property var article

        ArticleFacts { id: facts; article: item.article }

        height: 38
        leftPadding: 0
        rightPadding: 0
        text: facts.title
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        onClicked: facts.open()

        background: KInk {
            clipRadius: 10
            pressed: item.pressed
            anchor: item
            active: item.down || item.hovered
            color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.08)
        }
        contentItem: Row {
            KLabel {
                anchors.verticalCenter: parent.verticalCenter
                visible: facts.hasCategory
                text: facts.categoryName
                font.family: AppTheme.textFamily
                font.weight: 800
                font.pixelSize: 13 // 12.5, to the whole pixel
                color: AppTheme.primary
            }
            Item { width: facts.hasCategory ? 6 : 0; height: 1 }
            KLabel {
                objectName: "tickerTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: facts.title
                font.family: AppTheme.textFamily
                font.pixelSize: 13 // 12.5, to the whole pixel
                color: AppTheme.onSurface
                maximumLineCount: 1
            }
            Item { width: 10; height: 1 }
            KLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: "◆"
                font.pixelSize: 8
                color: AppTheme.outline
            }
            Item { width: 10; height: 1 }
        }
    }

    // The one headline shown under less motion: its category and its whole
    // title (cut with an ellipsis only when the lane is narrower than it). A
    // stop of the keyboard's walk, since it stands still; a tap opens it.
    component SingleHeadline: AbstractButton {
        id: one

        property var article: null

        ArticleFacts { id: oneFacts }
        // Without headlines there is no article to show (and null is none).
        Binding {
            target: oneFacts
            property: "article"
            value: one.article
            when: one.article !== null && one.article !== undefined
        }

        // From the natural sizes: the title's own width follows the button's.
        implicitWidth: leftPadding + rightPadding + (oneCategory.visible ? oneCategory.implicitWidth + 6 : 0)
                       + oneTitle.implicitWidth
        height: 34
        leftPadding: 4
        rightPadding: 4
        text: oneFacts.title
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: (oneFacts.hasCategory ? oneFacts.categoryName + "، " : "") + oneFacts.title
        Accessible.onPressAction: clicked()
        onClicked: oneFacts.open()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        FocusRing { offset: -2; targetRadius: 10 }
        background: KInk {
            clipRadius: 10
            pressed: one.pressed
            anchor: one
            active: one.down || one.hovered
            color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.08)
        }
        contentItem: Row {
            spacing: oneFacts.hasCategory ? 6 : 0
            KLabel {
                id: oneCategory
                objectName: "tickerSingleCategory"
                anchors.verticalCenter: parent.verticalCenter
                visible: oneFacts.hasCategory
                text: oneFacts.categoryName
                font.family: AppTheme.textFamily
                font.weight: 800
                font.pixelSize: 13
                color: AppTheme.primary
            }
            KLabel {
                id: oneTitle
                objectName: "tickerSingleTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, one.availableWidth - (oneCategory.visible ? oneCategory.width + 6 : 0))
                text: oneFacts.title
                font.family: AppTheme.textFamily
                font.pixelSize: 13
                color: AppTheme.onSurface
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
