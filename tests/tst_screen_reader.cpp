// What a screen reader hears, with accessibility on from the start as when
// one runs. Messages it must hear without focus moving to them: a form's
// error, the offline bar's reason, a snack bar, the radio's title. Each is an
// alert whose showing is reported to the accessibility layer; a message that
// changes while its alert stays shown is reported again, exactly once. And
// the roles and states of the app's own controls, which the toolkit resets
// on some controls once accessibility is on.

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QPointer>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What a screen reader hears: it asks for the alert's name once told that it
// showed, a moment later, when the bindings of the change have all run.
struct Heard
{
    QPointer<QObject> object;
    QString name;
};

QList<Heard> g_heard;

// As when a screen reader runs: the bridge to it is on.
const bool g_accessibilityOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

void record(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::ObjectShow || !event->accessibleInterface()
        || event->accessibleInterface()->role() != QAccessible::AlertMessage)
        return;
    g_heard.append({event->object(), QString()});
    const qsizetype index = g_heard.size() - 1;
    QMetaObject::invokeMethod(
        qApp,
        [index] {
            if (index >= g_heard.size() || !g_heard[index].object)
                return;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(g_heard[index].object);
            g_heard[index].name = iface ? iface->text(QAccessible::Name) : QString();
        },
        Qt::QueuedConnection);
}

// Alerts shown without words (an empty title while the radio starts) say nothing.
qsizetype said()
{
    return std::count_if(g_heard.cbegin(), g_heard.cend(), [](const Heard &h) { return !h.name.isEmpty(); });
}

int heard(const QString &name)
{
    return int(std::count_if(g_heard.cbegin(), g_heard.cend(), [&](const Heard &h) { return h.name == name; }));
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// A turn of the event loop after the change, when an announcement is due.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

const char *kScene = R"(
import QtQuick
import Kivora
Item {
    width: 600; height: 400
    property alias error: errorBox.text
    property alias offline: offlineBar.visible
    property alias offlineMessage: offlineBar.message
    property alias snack: snackBar
    property QtObject radio: QtObject {
        property bool isActive: true
        property string failure: ""
        property string label: "أخبار اليوم"
        property string currentTitle: ""
        property bool loading: false
        property bool playing: true
        function next() {}
        function stop() {}
        function toggle() {}
    }
    Column {
        width: parent.width
        FormErrorBox { id: errorBox; objectName: "errorBox"; width: parent.width; visible: text !== "" }
        OfflineBar { id: offlineBar; width: parent.width; visible: false }
        MiniRadioBar { width: parent.width; radio: parent.parent.radio }
    }
    KSnackBar { id: snackBar }
}
)";

} // namespace

class TestScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The desktop's accessibility bus, which a screen reader starts; the
        // app's bridge joins it once it is there.
        QDBusConnection::sessionBus().interface()->startService(u"org.a11y.Bus"_s);
        m_engine.addImportPath(u"qrc:/"_s);
        QQmlComponent component(&m_engine);
        component.setData(kScene, QUrl(u"qrc:/test/Announcements.qml"_s));
        m_root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_view = std::make_unique<QQuickView>(&m_engine, nullptr);
        m_view->setContent(QUrl(), &component, m_root);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QTRY_VERIFY(QAccessible::isActive());
        QAccessible::installUpdateHandler(record);
        settle();
    }

    void cleanupTestCase() { QAccessible::installUpdateHandler(nullptr); }

    void init()
    {
        settle();
        g_heard.clear();
    }

    // First shown, changed while shown, shown again: said each time, once.
    void rolesAndStates_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("checked");
        const QByteArray segments
            = "KSegmentedButton { segments: [{label: 'فاتح'}, {label: 'داكن'}]; currentIndex: 1 }";
        QTest::newRow("chosen segment") << segments << u"segment1"_s << int(QAccessible::RadioButton) << true;
        QTest::newRow("other segment") << segments << u"segment0"_s << int(QAccessible::RadioButton) << false;
        QTest::newRow("filter chip") << QByteArray(
            "KChip { objectName: 'chip'; text: 'رياضة'; checkable: true; checked: true }")
                                     << u"chip"_s << int(QAccessible::CheckBox) << true;
    }

    void rolesAndStates()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(bool, checked);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Kivora\nItem { " + qml + " }", QUrl(u"qrc:/test/Controls.qml"_s));
        std::unique_ptr<QQuickItem> host(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(host, qPrintable(component.errorString()));
        host->setParentItem(m_root);
        QQuickItem *item = findItem(host.get(), control);
        QVERIFY(item);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
        QVERIFY(iface->state().checkable);
        QCOMPARE(bool(iface->state().checked), checked);
    }

    void aFormError()
    {
        m_root->setProperty("error", u"كلمة المرور غير صحيحة."_s);
        settle();
        QCOMPARE(heard(u"كلمة المرور غير صحيحة."_s), 1);
        m_root->setProperty("error", u"اسم المستخدم غير معروف."_s);
        settle();
        QCOMPARE(heard(u"اسم المستخدم غير معروف."_s), 1);
        m_root->setProperty("error", QString());
        settle();
        m_root->setProperty("error", u"اسم المستخدم غير معروف."_s);
        settle();
        QCOMPARE(heard(u"اسم المستخدم غير معروف."_s), 2);
        QCOMPARE(said(), 3);
    }

    void theOfflineBarsReason()
    {
        m_root->setProperty("offline", true);
        settle();
        const QString offline = m_root->property("offlineMessage").toString();
        QCOMPARE(heard(offline), 1);
        m_root->setProperty("offlineMessage", u"الموقع لا يستجيب — تُعرض نسخة محفوظة"_s);
        settle();
        QCOMPARE(heard(u"الموقع لا يستجيب — تُعرض نسخة محفوظة"_s), 1);
        // Hidden, nothing more is said when the words change.
        m_root->setProperty("offline", false);
        m_root->setProperty("offlineMessage", offline);
        settle();
        QCOMPARE(said(), 2);
    }

    void aSnackBarShownAgain()
    {
        QObject *snack = m_root->property("snack").value<QObject *>();
        QMetaObject::invokeMethod(snack, "show", Q_ARG(QVariant, u"تم نسخ الرابط"_s), Q_ARG(QVariant, 60000));
        QTRY_COMPARE(heard(u"تم نسخ الرابط"_s), 1);
        QMetaObject::invokeMethod(snack, "show", Q_ARG(QVariant, u"تم نسخ الرابط"_s), Q_ARG(QVariant, 60000));
        settle();
        QCOMPARE(heard(u"تم نسخ الرابط"_s), 2);
        QMetaObject::invokeMethod(snack, "show", Q_ARG(QVariant, u"تم نشر تعليقك"_s), Q_ARG(QVariant, 60000));
        settle();
        QCOMPARE(heard(u"تم نشر تعليقك"_s), 1);
        QCOMPARE(said(), 3);
        QMetaObject::invokeMethod(snack, "close");
    }

    void theRadiosNextTitle()
    {
        QObject *radio = m_root->property("radio").value<QObject *>();
        radio->setProperty("currentTitle", u"ارتفاع أسعار الزيتون"_s);
        settle();
        QCOMPARE(heard(u"يُقرأ الآن: ارتفاع أسعار الزيتون"_s), 1);
        radio->setProperty("currentTitle", u"افتتاح معرض الكتاب"_s);
        settle();
        QCOMPARE(heard(u"يُقرأ الآن: افتتاح معرض الكتاب"_s), 1);
        // Stopped on a failure: the failure is said, the title is not.
        radio->setProperty("failure", u"تعذّر الاتصال بالموقع"_s);
        settle();
        QCOMPARE(heard(u"تعذّر الاتصال بالموقع"_s), 1);
        QCOMPARE(said(), 3);
    }

private:
    QQmlEngine m_engine;
    QQuickItem *m_root = nullptr;
    std::unique_ptr<QQuickView> m_view;
};

QTEST_MAIN(TestScreenReader)
#include "tst_screen_reader.moc"
