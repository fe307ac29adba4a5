import QtQuick
import QtQuick.Controls
import Kivora

// Placeholder until the article screen lands: shows which article was asked
// for (the article itself when it came with it, else its id).
Page {
    property int articleId: 0
    property var article

    objectName: "articleScreenPlaceholder"
    title: "مقال"

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar { title: "مقال"; showBack: true }

    KEmpty {
        anchors.fill: parent
        icon: "article_outlined"
        message: article && article.title ? article.title : "المقال رقم " + articleId
    }
}
