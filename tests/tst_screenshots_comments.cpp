// The comments section in a real window (Xvfb, xcb), over a comment list
// that a real site gives only after many visits: a thread ten replies deep,
// paragraphs, links safe and not. What the reader sees (replies indented
// under their parent, at most a few steps), and what the keyboard and a
// screen reader reach: the list one Tab stop walked by the arrows, each
// comment heard with its author, age and text, the Press action answering
// as a click does, and a form error announced when it appears. The picture
// goes to $KIVORA_SCREENSHOTS (default build/screenshots).

#include "app_window.h"
#include "fake_server.h"
#include "private_storage.h"
#include "services/api.h"
#include "state/app_scope.h"
#include "utils/url_launcher.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import Kivora

ApplicationWindow {
    id: window
    required property var article
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    color: AppTheme.surface
    Flickable {
        id: flick
        objectName: "flick"
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: section.height
        clip: true
        CommentsSection {
            id: section
            objectName: "section"
            width: flick.width
            article: window.article
        }
    }
}
)";

QByteArray comment(qint64 id, qint64 parent, const QString &author, const QString &html)
{
    Json json = Json::object();
    json["id"] = id;
    json["parent"] = parent;
    json["author_name"] = author.toStdString();
    json["date_gmt"] = "2026-12-30T10:00:00";
    json["content"] = {{"rendered", html.toStdString()}};
    return QByteArray::fromStdString(json.dump());
}

QByteArray siteList()
{
    QByteArrayList items;
    items << comment(1, 0, u"سامي"_s,
                     u"<p>فقرة أولى<br>وسطر ثانٍ</p><p>التفاصيل في <a href=\"https://news.example/report\">التقرير</a> "
                     u"لا في <a href=\"javascript:alert(1)\">هذا</a>.</p>"_s);
    for (int level = 1; level <= 9; ++level)
        items << comment(1 + level, level, u"قارئ %1"_s.arg(level), u"<p>رد رقم %1</p>"_s.arg(level));
    items << comment(20, 0, u"ليلى"_s, u"<p>تعليق آخر على المقال.</p>"_s);
    return "[" + items.join(',') + "]";
}

QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Accessibility events as a screen reader's bridge receives them.
struct AccessibleEvent
{
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
};
QList<AccessibleEvent> g_events;
// Accessibility on from the start, as when a screen reader listens: only
// then are events sent. Set before the application object reads it.
const bool g_accessibilityOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
void recordEvent(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    if (iface)
        g_events.append({event->type(), iface->role(), iface->text(QAccessible::Name)});
}

} // namespace

class TestScreenshotsComments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void threadsAndKeyboard();

private:
    QQuickItem *find(const QString &name) const { return m_app.find(name); }

    PrivateStorage m_storage;
    AppWindow m_app;
};

void TestScreenshotsComments::initTestCase()
{
    const QString missing = AppWindow::prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(m_storage.open(u"Kivora comments screenshots"_s));
    // The desktop's accessibility bus, which a screen reader starts; the
    // app's bridge joins it once it is there.
    QDBusConnection::sessionBus().interface()->startService(u"org.a11y.Bus"_s);
}

void TestScreenshotsComments::cleanup()
{
    m_app.close();
    QAccessible::installUpdateHandler(nullptr);
}

void TestScreenshotsComments::threadsAndKeyboard()
{
    FakeServer server;
    server.setReply(FakeServer::json(siteList()));
    Api api(server.baseUrl());
    AppScope::instance()->setApi(&api);
    QStringList opened;
    UrlLauncher::instance()->setOpener([&opened](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    Json json = Json::parse(R"({"id":7,"comment_status":"open"})");
    QQuickWindow *window
        = m_app.loadData(kWindow, 720, 800, {{u"article"_s, QVariant::fromValue(Article::fromJson(json))}});
    QVERIFY(window);
    QTRY_COMPARE(m_app.shownAll(u"commentTile"_s).size(), 11);
    QVERIFY(m_app.save(u"comments-thread"_s));

    // Replies step in from the right, three steps at most; the deeper ones
    // name whom they answer.
    const QList<QQuickItem *> avatars = m_app.shownAll(u"commentAvatar"_s);
    const auto rightOf = [&](int i) { return AppWindow::sceneRect(avatars.at(i)).right(); };
    QVERIFY(rightOf(1) < rightOf(0) - 20);
    QVERIFY(rightOf(2) < rightOf(1) - 20);
    QVERIFY(rightOf(3) < rightOf(2) - 20);
    for (int i = 4; i <= 9; ++i)
        QCOMPARE(rightOf(i), rightOf(3));
    QCOMPARE(rightOf(10), rightOf(0));
    QStringList answered;
    for (QQuickItem *line : m_app.shownAll(u"commentReplyTo"_s))
        answered << line->property("text").toString();
    QCOMPARE(answered.size(), 6);
    QCOMPARE(answered.first(), u"ردًّا على قارئ 3"_s);

    // The first comment keeps its two paragraphs, its line break and its
    // one safe link, opened by a tap through the launcher.
    const QList<QQuickItem *> paragraphs = m_app.shownAll(u"commentText"_s);
    QCOMPARE(paragraphs.at(0)->property("text").toString(), u"فقرة أولى\nوسطر ثانٍ"_s);
    QQuickItem *second = paragraphs.at(1);
    const QString text = second->property("text").toString();
    QRectF at;
    QVERIFY(QMetaObject::invokeMethod(second, "positionToRectangle", Q_RETURN_ARG(QRectF, at),
                                      Q_ARG(int, int(text.indexOf(u"التقرير"_s)) + 2)));
    QTest::mouseClick(window, Qt::LeftButton, {}, second->mapToScene(at.center()).toPoint());
    QTRY_COMPARE(opened, QStringList{u"https://news.example/report"_s});
    QRectF unsafe;
    QVERIFY(QMetaObject::invokeMethod(second, "positionToRectangle", Q_RETURN_ARG(QRectF, unsafe),
                                      Q_ARG(int, int(text.indexOf(u"هذا"_s)) + 1)));
    QTest::mouseClick(window, Qt::LeftButton, {}, second->mapToScene(unsafe.center()).toPoint());
    QCOMPARE(opened.size(), 1);

    // The list is one stop; the arrows walk it and each comment is heard
    // with its author, age and text.
    QQuickItem *list = find(u"commentList"_s);
    QCOMPARE(accessibleName(list), u"التعليقات"_s);
    list->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->objectName() == u"commentTile"_s);
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    QQuickItem *reached = window->activeFocusItem();
    QCOMPARE(reached->objectName(), u"commentTile"_s);
    QVERIFY(accessibleName(reached).startsWith(u"قارئ 2، "_s));
    QVERIFY(accessibleName(reached).endsWith(u": رد رقم 2"_s));
    QCOMPARE(QAccessible::queryAccessibleInterface(reached)->role(), QAccessible::ListItem);
    QCOMPARE(QAccessible::queryAccessibleInterface(list)->role(), QAccessible::List);
    QTRY_VERIFY(m_app.find(u"focusRing"_s, reached)->isVisible());
    QTest::keyClick(window, Qt::Key_End);
    reached = window->activeFocusItem();
    QVERIFY(accessibleName(reached).startsWith(u"ليلى، "_s));
    // Brought into view in the article's scroll.
    QQuickItem *flick = find(u"flick"_s);
    QTRY_VERIFY(flick->property("contentY").toReal() > 0);
    const QRectF shown = AppWindow::sceneRect(reached);
    QVERIFY(shown.top() >= 0 && shown.bottom() <= window->height());

    // Enter answers the comment reached; the composer says whom.
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem *banner = find(u"replyBannerText"_s);
    QTRY_VERIFY(banner->isVisible());
    QCOMPARE(banner->property("text").toString(), u"ردًّا على ليلى"_s);
    QCOMPARE(window->activeFocusItem()->objectName(), u"commentField"_s);
    // The ring goes round the whole comment box, not only its text.
    QQuickItem *fieldRing = nullptr;
    for (QQuickItem *ring : m_app.shownAll(u"focusRing"_s))
        fieldRing = ring;
    QVERIFY(fieldRing);
    QQuickItem *commentBox = window->activeFocusItem()->parentItem();
    while (commentBox && !commentBox->inherits("QQuickScrollView"))
        commentBox = commentBox->parentItem();
    QVERIFY(commentBox);
    QVERIFY(AppWindow::sceneRect(fieldRing).contains(AppWindow::sceneRect(commentBox)));
    QCOMPARE(accessibleName(find(u"sendButton"_s)), u"نشر الرد"_s);

    // The Press action of a comment and of its reply button does what a
    // click does.
    QAccessibleInterface *first = QAccessible::queryAccessibleInterface(m_app.shownAll(u"commentTile"_s).first());
    QVERIFY(first && first->actionInterface());
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(banner->property("text").toString(), u"ردًّا على سامي"_s);
    QQuickItem *replyButton = m_app.shownAll(u"replyButton"_s).at(1);
    QCOMPARE(accessibleName(replyButton), u"رد على قارئ 1"_s);
    QAccessible::queryAccessibleInterface(replyButton)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(banner->property("text").toString(), u"ردًّا على قارئ 1"_s);
    QQuickItem *cancel = find(u"cancelReplyButton"_s);
    QCOMPARE(accessibleName(cancel), u"إلغاء الرد"_s);
    QAccessible::queryAccessibleInterface(cancel)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!banner->isVisible());

    // Sent without a name: the error appears beside the form and is
    // announced as an alert; nothing reaches the site.
    g_events.clear();
    QTRY_VERIFY(QAccessible::isActive());
    QAccessible::installUpdateHandler(recordEvent);
    QQuickItem *field = find(u"commentField"_s);
    field->setProperty("text", u"تعليق بلا اسم"_s);
    const qsizetype requests = server.requests().size();
    QAccessible::queryAccessibleInterface(find(u"sendButton"_s))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QQuickItem *error = find(u"commentFormError"_s);
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(accessibleName(error), u"أدخل اسمك"_s);
    QTRY_VERIFY(std::any_of(g_events.cbegin(), g_events.cend(), [](const AccessibleEvent &e) {
        return e.type == QAccessible::ObjectShow && e.role == QAccessible::AlertMessage && e.name == u"أدخل اسمك"_s;
    }));
    QAccessible::installUpdateHandler(nullptr);
    QCOMPARE(server.requests().size(), requests);
    flick->setProperty("contentY", 0);
    QVERIFY(m_app.save(u"comments-form-error"_s));
}

QTEST_MAIN(TestScreenshotsComments)
#include "tst_screenshots_comments.moc"
