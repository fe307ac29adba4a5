import QtQuick
import QtQuick.Controls
import Kivora

// Placeholder until the feed screen lands: shows which feed was asked for.
// A filter that does not apply is 0.
// The title is the page's own `title`.
Page {
    id: page

    property int categoryId: 0
    property int tagId: 0
    property int authorId: 0

    objectName: "feedScreenPlaceholder"

    background: Rectangle { color: AppTheme.pageBackground }
    header: KAppBar { title: page.title; showBack: true }

    KEmpty {
        anchors.fill: parent
        icon: "article_outlined"
        message: categoryId ? "مقالات القسم رقم " + categoryId
               : tagId ? "مقالات الوسم رقم " + tagId
               : "مقالات الكاتب رقم " + authorId
    }
}
