import QtQuick
import Kivora

// The theme's app bar: bar background, title at the start edge in Cairo
// 800/22, a back button on pushed pages, actions at the end edge. A hairline
// shadow appears while content scrolls under it (`scrolledUnder`).
Rectangle {
    id: root

    property string title
    property bool showBack: false
    property bool scrolledUnder: false
    // Replaces the title text, e.g. the home screen's logo row.
    property Component titleContent: null
    default property alias actions: actionRow.data

    implicitHeight: 64
    color: AppTheme.barBackground

    Row {
        id: startRow
        anchors.left: parent.left
        anchors.leftMargin: root.showBack ? 4 : 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        KIconButton {
            objectName: "backButton"
            visible: root.showBack
            anchors.verticalCenter: parent.verticalCenter
            // Back points to the start edge, which is the right one.
            iconName: "arrow_forward_round"
            color: AppTheme.onSurface
            text: "رجوع"
            onClicked: AppScope.navigator.pop()
        }
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: root.titleContent ? root.titleContent : titleText
        }
    }
    Component {
        id: titleText
        KLabel {
            objectName: "appBarTitle"
            text: root.title
            font.family: AppTheme.titleFamily
            font.weight: 800
            font.pixelSize: 22
            color: AppTheme.onSurface
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
    }
    Rectangle {
        anchors.top: parent.bottom
        width: parent.width
        height: 1
        visible: root.scrolledUnder
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(AppTheme.scrim.r, AppTheme.scrim.g, AppTheme.scrim.b, AppTheme.dark ? 0.5 : 0.12) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
}
