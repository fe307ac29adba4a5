import QtQuick
import QtQuick.Layouts
import Kivora

// The line of small facts under a card's title: how long ago it was
// published and, when it has any, how often it was read.
RowLayout {
    id: root

    required property var article

    spacing: 0
    ArticleFacts { id: facts; article: root.article }

    KIcon {
        name: "schedule_round"
        size: 13
        color: AppTheme.onSurfaceVariant
    }
    KLabel {
        objectName: "relativeTime"
        Layout.leftMargin: 3
        Layout.fillWidth: false
        Layout.minimumWidth: 0
        Layout.maximumWidth: implicitWidth
        text: facts.relativeTime
        font: AppTheme.labelSmall
        color: AppTheme.onSurfaceVariant
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    KIcon {
        objectName: "viewsIcon"
        Layout.leftMargin: 10
        visible: facts.hasViews
        name: "visibility_outlined"
        size: 13
        color: AppTheme.onSurfaceVariant
    }
    KLabel {
        objectName: "views"
        Layout.leftMargin: 3
        visible: facts.hasViews
        text: facts.viewsText
        font: AppTheme.labelSmall
        color: AppTheme.onSurfaceVariant
    }
    Item { Layout.fillWidth: true }
}
