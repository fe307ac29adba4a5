import QtQuick
import QtQuick.Controls
import QtTest
import Kivora

// The radio card and the mini radio bar over a stand-in radio: what each
// shows in each state of the radio, and what a tap asks of it.
Item {
    id: root
    width: 720
    height: 640
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    // The radio's face as the views read it, and a record of what they ask.
    QtObject {
        id: fakeRadio
        property string label: "راديو كيفورا"
        property string currentTitle: ""
        property bool playing: false
        property bool loading: false
        property bool isActive: false
        property bool hasPlaylist: false
        property int articleCount: 0
        property int currentArticleIndex: 0
        property real progress: 0
        property string voice: "ar-EG-SalmaNeural"
        property string failure: ""
        property var voices: [
            { id: "ar-EG-SalmaNeural", label: "سلمى (مصر)" },
            { id: "ar-EG-ShakirNeural", label: "شاكر (مصر)" },
            { id: "ar-SA-ZariyahNeural", label: "زارية (السعودية)" },
            { id: "ar-SA-HamedNeural", label: "حامد (السعودية)" },
        ]
        property var calls: []

        function record(what) { calls = calls.concat([what]) }
        function toggle() { record("toggle") }
        function next() { record("next") }
        function previous() { record("previous") }
        function stop() { record("stop") }
        function setVoice(id) { record("setVoice " + id) }
    }

    Column {
        width: 360
        spacing: 12
        RadioCard {
            id: card
            width: parent.width
            radio: fakeRadio
        }
        MiniRadioBar {
            id: bar
            width: parent.width
            radio: fakeRadio
            property int opened: 0
            onOpen: opened++
        }
    }

    TestCase {
        name: "RadioCard"
        when: windowShown

        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no item named " + name)
            return found
        }

        // The states a view must tell apart.
        function setRadio(state) {
            const base = {
                label: "راديو كيفورا", currentTitle: "", playing: false, loading: false,
                isActive: false, hasPlaylist: false, articleCount: 0, currentArticleIndex: 0,
                progress: 0, voice: "ar-EG-SalmaNeural", failure: "",
            }
            for (const key in base)
                fakeRadio[key] = state[key] !== undefined ? state[key] : base[key]
            fakeRadio.calls = []
        }

        function init() {
            setRadio({})
            bar.opened = 0
        }

        function test_cardStates_data() {
            return [
                { tag: "before any playlist", radio: {},
                  label: "راديو كيفورا", now: "اضغط تشغيل لبدء البث", counter: "", indeterminate: true,
                  spinner: false, icon: "play_arrow_round" },
                { tag: "playlist loaded, nothing played",
                  radio: { hasPlaylist: true, currentTitle: "عنوان أول", articleCount: 20, label: "أخبار اليوم" },
                  label: "أخبار اليوم", now: "الآن: \u2068عنوان أول\u2069", counter: "العنوان 1 من 20", indeterminate: true,
                  spinner: false, icon: "play_arrow_round" },
                { tag: "a segment loading",
                  radio: { hasPlaylist: true, isActive: true, playing: true, loading: true, currentTitle: "ب",
                           articleCount: 20, currentArticleIndex: 2 },
                  label: "راديو كيفورا", now: "الآن: \u2068ب\u2069", counter: "العنوان 3 من 20", indeterminate: true,
                  spinner: true, icon: "" },
                { tag: "speaking a quarter in",
                  radio: { hasPlaylist: true, isActive: true, playing: true, currentTitle: "ب",
                           articleCount: 4, currentArticleIndex: 3, progress: 0.25 },
                  label: "راديو كيفورا", now: "الآن: \u2068ب\u2069", counter: "العنوان 4 من 4", indeterminate: false,
                  spinner: false, icon: "pause_round" },
                // The title between isolates: its "!" stays at its end
                // instead of joining the Arabic around it.
                { tag: "a Latin title ending in punctuation",
                  radio: { hasPlaylist: true, currentTitle: "Breaking news!", articleCount: 1 },
                  label: "راديو كيفورا", now: "الآن: \u2068Breaking news!\u2069", counter: "العنوان 1 من 1",
                  indeterminate: true, spinner: false, icon: "play_arrow_round" },
                { tag: "stopped: play icon, title and counter kept",
                  radio: { hasPlaylist: true, currentTitle: "ب", articleCount: 4, currentArticleIndex: 1, progress: 0 },
                  label: "راديو كيفورا", now: "الآن: \u2068ب\u2069", counter: "العنوان 2 من 4", indeterminate: true,
                  spinner: false, icon: "play_arrow_round" },
            ]
        }
        function test_cardStates(data) {
            setRadio(data.radio)
            compare(item(card, "programmeLabel").text, data.label)
            compare(item(card, "nowPlaying").text, data.now)
            const counter = item(card, "counter")
            compare(counter.visible, data.counter !== "")
            if (data.counter !== "")
                compare(counter.text, data.counter)
            compare(item(card, "progressRunner").parent.visible, data.indeterminate)
            compare(item(card, "progressFill").visible, !data.indeterminate)
            compare(item(card, "playSpinner").visible, data.spinner)
            const icon = item(card, "playIcon")
            compare(icon.visible, !data.spinner)
            if (data.icon !== "")
                compare(icon.name, data.icon)
        }

        function test_progressFillsFromTheStartEdge() {
            setRadio({ hasPlaylist: true, isActive: true, playing: true, currentTitle: "ب", articleCount: 1, progress: 0.25 })
            const fill = item(card, "progressFill")
            const track = fill.parent
            fuzzyCompare(fill.width, track.width * 0.25, 0.5)
            // Right to left: the filled part hugs the right end.
            const right = fill.mapToItem(track, fill.width, 0).x
            fuzzyCompare(right, track.width, 0.5)
        }

        function test_transport_data() {
            return [
                { tag: "without a playlist the buttons do nothing", hasPlaylist: false,
                  calls: [] },
                { tag: "with a playlist", hasPlaylist: true,
                  calls: ["previous", "toggle", "next"] },
            ]
        }
        function test_transport(data) {
            setRadio({ hasPlaylist: data.hasPlaylist, currentTitle: data.hasPlaylist ? "أ" : "", articleCount: 2 })
            for (const name of ["previousButton", "playButton", "nextButton"])
                mouseClick(item(card, name))
            compare(fakeRadio.calls, data.calls)
        }

        function test_voicePicker() {
            const picker = item(card, "voicePicker")
            compare(picker.displayText, "سلمى (مصر)")
            fakeRadio.voice = "ar-SA-HamedNeural"
            compare(picker.displayText, "حامد (السعودية)")

            mouseClick(picker)
            tryVerify(() => picker.popup.opened)
            const menu = picker.popup.background
            compare(menu.objectName, "voiceMenuBackground")
            verify(Qt.colorEqual(menu.color, "#1E3A8A"))
            // Choose the second voice with the keyboard.
            keyClick(Qt.Key_Home)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryVerify(() => !picker.popup.visible)
            compare(fakeRadio.calls, ["setVoice ar-EG-ShakirNeural"])
            // The picker follows the radio, not the last choice.
            compare(picker.displayText, "حامد (السعودية)")
            fakeRadio.voice = "ar-EG-ShakirNeural"
            compare(picker.displayText, "شاكر (مصر)")
        }

        function test_miniBarHiddenUnlessActive() {
            setRadio({ hasPlaylist: true, currentTitle: "أ", articleCount: 1 })
            verify(!bar.visible)
            compare(bar.implicitHeight, 0)
            setRadio({ hasPlaylist: true, isActive: true, playing: true, currentTitle: "أ", articleCount: 1 })
            verify(bar.visible)
            compare(bar.implicitHeight, 52)
            compare(item(bar, "miniTitle").text, "أ")
        }

        // Stopped because the site could not be reached: the bar stays, with
        // the message in place of the title, until the radio plays or the
        // bar is closed.
        function test_miniBarSaysWhyTheRadioStopped() {
            const message = "تعذّر الاتصال بالخادم. تحقّق من الإنترنت."
            setRadio({ hasPlaylist: true, currentTitle: "أ", articleCount: 2, failure: message })
            verify(bar.visible)
            compare(bar.implicitHeight, 52)
            const shown = item(bar, "miniFailure")
            verify(shown.visible)
            compare(shown.text, message)
            verify(!item(bar, "miniTitle").visible)
            compare(item(bar, "miniPlayButton").iconName, "play_arrow_round")
            mouseClick(item(bar, "miniCloseButton"))
            compare(fakeRadio.calls, ["stop"])

            fakeRadio.failure = ""
            verify(!bar.visible)
            setRadio({ hasPlaylist: true, isActive: true, playing: true, currentTitle: "أ", articleCount: 2 })
            verify(!item(bar, "miniFailure").visible)
            verify(item(bar, "miniTitle").visible)
        }

        function test_miniBarPlayIcon_data() {
            return [
                { tag: "loading", radio: { loading: true, playing: true }, icon: "hourglass_empty_round" },
                { tag: "playing", radio: { playing: true }, icon: "pause_round" },
                { tag: "paused", radio: {}, icon: "play_arrow_round" },
            ]
        }
        function test_miniBarPlayIcon(data) {
            const state = Object.assign({ hasPlaylist: true, isActive: true, currentTitle: "أ" }, data.radio)
            setRadio(state)
            compare(item(bar, "miniPlayButton").iconName, data.icon)
        }

        function test_miniBarTaps() {
            setRadio({ hasPlaylist: true, isActive: true, playing: true, currentTitle: "أ", articleCount: 2 })
            mouseClick(item(bar, "miniPlayButton"))
            mouseClick(item(bar, "miniNextButton"))
            mouseClick(item(bar, "miniCloseButton"))
            compare(fakeRadio.calls, ["toggle", "next", "stop"])
            compare(bar.opened, 0)
            // Elsewhere on the bar: the title.
            mouseClick(item(bar, "miniTitle"))
            compare(bar.opened, 1)
            compare(fakeRadio.calls.length, 3)
        }
    }
}
