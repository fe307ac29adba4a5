import QtQuick
import QtQuick.Layouts
import Kivora

// The slim bar the root screen keeps under every tab while the radio is
// active: what is being read, play/pause, next and close. A tap elsewhere on
// it emits open() (onOpen), which shows the radio tab. Takes no space at all
// while the radio is not active, unless it stopped because the site could
// not be reached: the bar then says so until the radio plays again or the
// bar is closed.
Rectangle {
    id: root
    objectName: "miniRadioBar"

    // The radio shown: the shared one unless a test hands in another.
    property var radio: AppScope.radio
    signal open()

    readonly property string failure: radio && radio.failure ? radio.failure : ""
    readonly property bool shown: !!radio && (radio.isActive || failure !== "")

    visible: shown
    implicitHeight: shown ? 52 : 0
    implicitWidth: 360
    color: AppTheme.brand

    MouseArea {
        objectName: "openArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 10

        KIcon {
            name: "radio_round"
            size: 22
            color: AppTheme.onBrand
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            KLabel {
                objectName: "miniLabel"
                Layout.fillWidth: true
                text: root.radio ? root.radio.label : ""
                font: AppTheme.labelSmall
                color: Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, 0.75)
                elide: Text.ElideRight
            }
            // Each new title, and a failure, is said to a screen reader
            // wherever focus is. The alert is the line around the label: a
            // label keeps a label's role.
            Item {
                id: titleLine
                Layout.fillWidth: true
                implicitHeight: miniTitle.implicitHeight
                visible: root.failure === ""
                Accessible.role: Accessible.AlertMessage
                Accessible.name: miniTitle.text !== "" ? "يُقرأ الآن: " + miniTitle.text : ""
                Announcer { target: titleLine; text: miniTitle.text }
                KLabel {
                    id: miniTitle
                    objectName: "miniTitle"
                    width: parent.width
                    text: root.radio ? root.radio.currentTitle : ""
                    Accessible.ignored: true
                    font.family: AppTheme.textFamily
                    font.pixelSize: 14
                    font.bold: true
                    color: AppTheme.onBrand
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Item {
                id: failureLine
                Layout.fillWidth: true
                implicitHeight: miniFailure.implicitHeight
                visible: root.failure !== ""
                Accessible.role: Accessible.AlertMessage
                Accessible.name: root.failure
                Announcer { target: failureLine; text: root.failure }
                KLabel {
                    id: miniFailure
                    objectName: "miniFailure"
                    width: parent.width
                    text: root.failure
                    Accessible.ignored: true
                    font.family: AppTheme.textFamily
                    font.pixelSize: 14
                    font.bold: true
                    color: AppTheme.onBrand
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }
        KIconButton {
            objectName: "miniPlayButton"
            readonly property bool loading: !!root.radio && root.radio.loading
            readonly property bool playing: !!root.radio && root.radio.playing
            iconName: loading ? "hourglass_empty_round" : playing ? "pause_round" : "play_arrow_round"
            text: playing ? "إيقاف مؤقت" : "تشغيل"
            color: AppTheme.onBrand
            onClicked: root.radio.toggle()
        }
        KIconButton {
            objectName: "miniNextButton"
            iconName: "skip_next_round"
            text: "التالي"
            color: AppTheme.onBrand
            onClicked: root.radio.next()
        }
        KIconButton {
            objectName: "miniCloseButton"
            iconName: "close_round"
            iconSize: 18
            text: "إيقاف الراديو"
            color: Qt.rgba(AppTheme.onBrand.r, AppTheme.onBrand.g, AppTheme.onBrand.b, 0.7)
            onClicked: root.radio.stop()
        }
    }
}
