import QtQuick
import QtQuick.Controls

// Placeholder until the article screen lands: shows which article was asked for.
Page {
    property int articleId: 0
    objectName: "articleScreenPlaceholder"
    title: "مقال"

    Label {
        anchors.centerIn: parent
        text: "المقال رقم " + articleId
    }
}
