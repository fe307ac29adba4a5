// The gallery of shared views that tst_screenshots_look shows, in a window
// set up as the app's; `articles` are the test's fixtures.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kivora

ApplicationWindow {
    id: window
    property var articles: []
    visible: true
    color: AppTheme.pageBackground
    font.family: AppTheme.textFamily
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.primary
    Material.background: AppTheme.surface
    Material.foreground: AppTheme.onSurface
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    KSnackBar {
        Component.onCompleted: show("تم نشر تعليقك", 600000)
    }

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        Component.onCompleted: AppScope.navigator.attach(stack)
        initialItem: Page {
            background: Rectangle { color: AppTheme.pageBackground }
            header: KAppBar { title: "معرض العناصر"; scrolledUnder: true
                KIconButton { iconName: "share_outlined"; text: "مشاركة" }
            }
            Flow {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12
                readonly property real column: (width - 12) / 2

                Row {
                    width: parent.width
                    height: 170
                    KLoading { width: parent.width / 3; height: parent.height; message: "جارٍ تحميل الأخبار…" }
                    KError { width: parent.width / 3; height: parent.height; message: "تعذّر الاتصال بالخادم. تحقّق من الإنترنت." }
                    KEmpty { width: parent.width / 3; height: parent.height; icon: "inbox_outlined"; message: "لا توجد أخبار حاليًا." }
                }
                ArticleCard {
                    objectName: "largeCard"
                    width: parent.column
                    article: window.articles[0]
                    large: true
                    showExcerpt: true
                }
                Column {
                    width: parent.column
                    spacing: 12
                    Rectangle {
                        width: parent.width
                        height: tiles.implicitHeight
                        color: AppTheme.surface
                        Column {
                            id: tiles
                            width: parent.width
                            ArticleListTile { objectName: "tile"; width: parent.width; article: window.articles[1] }
                            KDivider { width: parent.width - 14 }
                            ArticleListTile { width: parent.width; article: window.articles[2] }
                        }
                    }
                    Row {
                        spacing: 12
                        ArticleCard {
                            width: parent.parent.width - 128
                            article: window.articles[3]
                            showExcerpt: true
                        }
                        Column {
                            spacing: 8
                            KImage { width: 104; height: 70; url: ""; borderRadius: 10 }
                            KImage { width: 104; height: 70; url: "http://127.0.0.1:9/missing.jpg"; borderRadius: 10 }
                        }
                    }
                    Row {
                        spacing: 8
                        KFilledButton { text: "دخول" }
                        KTonalButton { text: "مقالاتي"; iconName: "article_outlined" }
                        KFilledButton { text: "نشر"; enabled: false }
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        KChip { text: "#انتخابات" }
                        KChip { text: "رياضة"; checkable: true; checked: true }
                        KChip { text: "اقتصاد"; checkable: true }
                        KChip { text: "عاجل"; deletable: true }
                    }
                    KSegmentedButton {
                        width: Math.min(parent.width, 330)
                        segments: [{ label: "فاتح", icon: "light_mode_outlined" },
                                   { label: "داكن", icon: "dark_mode_outlined" },
                                   { label: "تلقائي", icon: "brightness_auto_outlined" }]
                        currentIndex: AppTheme.dark ? 1 : 0
                    }
                    KTextField { width: parent.width; label: "اسم المستخدم" }
                    KTextField { width: parent.width; label: "كلمة المرور"; text: "سرّي" }
                }
            }
        }
    }
}
