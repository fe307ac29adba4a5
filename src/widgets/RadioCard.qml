import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Kivora

// The radio's large card: programme label, transport, voice, what is being
// read and how far. The brand blue in both themes, white on it.
//
// The radio notifies on every position event, so each binding here reads
// only the one property it shows.
Item {
    id: root
    objectName: "radioCard"

    // The radio shown and controlled: the shared one unless a test hands in
    // another object with the same properties and operations.
    property var radio: AppScope.radio

    readonly property bool hasPlaylist: !!radio && radio.hasPlaylist

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 2 * column.anchors.margins

    // Diagonal gradient from the top right to the bottom left, on a card
    // with 18 px corners. Not mirrored: the corners are the picture's own.
    Shape {
        anchors.fill: parent
        layer.enabled: AppTheme.shapeLayers
        layer.samples: 4
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: root.width; y1: 0
                x2: 0; y2: root.height
                GradientStop { position: 0; color: AppTheme.brand }
                GradientStop { position: 1; color: AppTheme.brandDeep }
            }
            startX: 18; startY: 0
            PathLine { x: root.width - 18; y: 0 }
            PathArc { x: root.width; y: 18; radiusX: 18; radiusY: 18 }
            PathLine { x: root.width; y: root.height - 18 }
            PathArc { x: root.width - 18; y: root.height; radiusX: 18; radiusY: 18 }
            PathLine { x: 18; y: root.height }
            PathArc { x: 0; y: root.height - 18; radiusX: 18; radiusY: 18 }
            PathLine { x: 0; y: 18 }
            PathArc { x: 18; y: 0; radiusX: 18; radiusY: 18 }
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 18
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Rectangle {
                objectName: "livePill"
                implicitWidth: liveRow.implicitWidth + 20
                implicitHeight: liveRow.implicitHeight + 8
                radius: height / 2
                color: Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, 0.16)
                Row {
                    id: liveRow
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        color: AppTheme.alert
                    }
                    KLabel {
                        text: "بثّ مباشر"
                        font: AppTheme.labelSmall
                        color: AppTheme.onBrand
                    }
                }
            }
            KLabel {
                objectName: "programmeLabel"
                Accessible.role: Accessible.StaticText
                Accessible.name: text !== "" ? "يُقرأ الآن: " + text : ""
                Layout.fillWidth: true
                text: root.radio ? root.radio.label : ""
                font.family: AppTheme.titleFamily
                font.pixelSize: 18
                font.bold: true
                color: AppTheme.onBrand
                elide: Text.ElideRight
            }
        }

        KLabel {
            Layout.fillWidth: true
            text: "استمع إلى عناوين الأخبار بصوت الذكاء الاصطناعي"
            font: AppTheme.bodySmall
            color: Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, 0.75)
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            CircleBtn {
                objectName: "previousButton"
                iconName: "skip_previous_round"
                text: "السابق"
                tap: root.hasPlaylist ? () => root.radio.previous() : null
            }
            PlayButton {
                objectName: "playButton"
                radio: root.radio
            }
            CircleBtn {
                objectName: "nextButton"
                iconName: "skip_next_round"
                text: "التالي"
                tap: root.hasPlaylist ? () => root.radio.next() : null
            }
            Item { Layout.fillWidth: true }
            VoicePicker {
                objectName: "voicePicker"
                radio: root.radio
            }
        }

        KLabel {
            objectName: "nowPlaying"
            Layout.fillWidth: true
            readonly property string title: root.radio ? root.radio.currentTitle : ""
            // The title set apart, so that its punctuation stays with it.
            text: title !== "" ? "الآن: " + Bidi.isolate(title) : "اضغط تشغيل لبدء البث"
            font: AppTheme.bodyMedium
            color: AppTheme.onBrand
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.5
        }

        ProgressLine {
            objectName: "progressBar"
            Layout.fillWidth: true
            value: root.radio ? root.radio.progress : 0
            // The running bar only while the radio plays or loads: at
            // rest the card (also on the home tab) draws nothing new.
            moving: !!root.radio && (!!root.radio.playing || !!root.radio.loading)
        }

        KLabel {
            objectName: "counter"
            visible: root.hasPlaylist
            Layout.fillWidth: true
            text: root.hasPlaylist
                  ? "العنوان " + (root.radio.currentArticleIndex + 1) + " من " + root.radio.articleCount
                  : ""
            font: AppTheme.labelMedium
            color: Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, 0.75)
        }
    }

    // A round translucent button; inert (but looking the same) without an action.
    component CircleBtn: AbstractButton {
        id: circle
        property string iconName
        property var tap: null

        implicitWidth: 40
        implicitHeight: 40
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: clicked()
        FocusRing { targetRadius: width / 2 }
        onClicked: if (circle.tap) circle.tap()

        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, circle.tap && (circle.down || circle.hovered) ? 0.28 : 0.16)
            border.width: circle.visualFocus ? 2 : 0
            border.color: AppTheme.onBrand
        }
        contentItem: Item {
            KIcon {
                anchors.centerIn: parent
                name: circle.iconName
                color: AppTheme.onBrand
                size: 24
            }
        }
    }

    // The white play/pause button, a spinner while a segment loads.
    component PlayButton: AbstractButton {
        id: playButton
        property var radio
        readonly property bool loading: !!radio && radio.loading
        readonly property bool playing: !!radio && radio.playing
        readonly property bool live: !!radio && radio.hasPlaylist

        implicitWidth: 52
        implicitHeight: 52
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: playing ? "إيقاف مؤقت" : "تشغيل"
        Accessible.onPressAction: clicked()
        FocusRing { targetRadius: width / 2 }
        onClicked: if (live) radio.toggle()

        background: Rectangle {
            radius: width / 2
            color: playButton.live && playButton.down ? AppTheme.onBrandPressed : AppTheme.onBrand
            border.width: playButton.visualFocus ? 2 : 0
            border.color: AppTheme.brandDeep
        }
        contentItem: Item {
            KSpinner {
                objectName: "playSpinner"
                anchors.centerIn: parent
                visible: playButton.loading
                size: 22
                strokeWidth: 2.5
                color: AppTheme.brand
            }
            KIcon {
                objectName: "playIcon"
                anchors.centerIn: parent
                visible: !playButton.loading
                name: playButton.playing ? "pause_round" : "play_arrow_round"
                size: 30
                color: AppTheme.brand
            }
        }
    }

    // The voice, in a translucent pill; the menu on the dark blue.
    component VoicePicker: ComboBox {
        id: picker
        FocusRing { targetRadius: 4 }
        property var radio

        model: radio ? radio.voices : []
        textRole: "label"
        valueRole: "id"
        currentIndex: indexOfVoice(radio ? radio.voice : "")
        onActivated: index => {
            const id = valueAt(index)
            if (id && picker.radio)
                picker.radio.setVoice(id)
            // Follow the radio again rather than the last choice.
            picker.currentIndex = Qt.binding(() => picker.indexOfVoice(picker.radio ? picker.radio.voice : ""))
        }

        function indexOfVoice(id) {
            const voices = radio ? radio.voices : []
            for (let i = 0; i < voices.length; ++i)
                if (voices[i].id === id)
                    return i
            return -1
        }

        implicitHeight: 36
        leftPadding: 14
        rightPadding: 14
        font: AppTheme.labelLarge
        Accessible.name: "الصوت"

        background: Rectangle {
            radius: 20
            color: Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, picker.hovered || picker.pressed ? 0.24 : 0.16)
            border.width: picker.visualFocus ? 2 : 0
            border.color: AppTheme.onBrand
        }
        contentItem: KLabel {
            leftPadding: picker.mirrored ? 22 : 0
            rightPadding: picker.mirrored ? 0 : 22
            text: picker.displayText
            font: picker.font
            color: AppTheme.onBrand
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: KIcon {
            x: picker.mirrored ? picker.leftPadding - 4 : picker.width - width - picker.rightPadding + 4
            y: (picker.height - height) / 2
            name: "arrow_drop_down_round"
            size: 22
            color: AppTheme.onBrand
        }
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : implicitWidth
            highlighted: picker.highlightedIndex === index
            contentItem: KLabel {
                text: modelData.label
                font: AppTheme.bodyMedium
                color: AppTheme.onBrand
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: highlighted ? Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, 0.14) : "transparent"
            }
        }
        popup: Popup {
            y: picker.height + 4
            width: Math.max(picker.width, 200)
            padding: 6
            implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: picker.popup.visible ? picker.delegateModel : null
                currentIndex: picker.highlightedIndex
            }
            background: Rectangle {
                objectName: "voiceMenuBackground"
                radius: 12
                color: AppTheme.brandDeep
            }
        }
    }

    // A 4 px bar with rounded ends; indeterminate (running) at exactly 0.
    component ProgressLine: Item {
        id: line
        property real value: 0
        property bool moving: true
        readonly property bool indeterminate: value === 0

        implicitHeight: 4
        Accessible.role: Accessible.ProgressBar

        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, 0.25)
        }
        Rectangle {
            objectName: "progressFill"
            visible: !line.indeterminate
            // Grows from the start edge (the right one, under mirroring).
            anchors.left: parent.left
            width: parent.width * Math.max(0, Math.min(1, line.value))
            height: parent.height
            radius: 2
            color: AppTheme.onBrand
        }
        Item {
            anchors.fill: parent
            clip: true
            visible: line.indeterminate
            Rectangle {
                id: runner
                objectName: "progressRunner"
                width: line.width * 0.3
                height: line.height
                radius: 2
                color: AppTheme.onBrand
                NumberAnimation on x {
                    running: line.indeterminate && line.moving && line.visible && line.Window.window !== null
                             && line.Window.visibility !== Window.Hidden
                             && line.Window.visibility !== Window.Minimized && !WindowSight.covered
                    loops: Animation.Infinite
                    from: line.width
                    to: -runner.width
                    duration: 1400
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
