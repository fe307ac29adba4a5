// The desktop's wish for less motion, as the desktop portal tells it on
// the session bus: read when the app starts, followed when it changes, and
// nothing asked of a desktop without a portal; the reader's own choice
// beside it, stored; and what either does to the ticker and the carousel.

#include "app_window.h"
#include "models/article.h"
#include "private_storage.h"
#include "services/storage.h"
#include "widgets/reduced_motion.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.portal.Desktop"_s;
const QString kPath = u"/org/freedesktop/portal/desktop"_s;

// A portal that knows one setting of GNOME's interface group.
class FakeSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    bool animations = true;

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == u"org.gnome.desktop.interface"_s && key == u"enable-animations"_s)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
        return QDBusVariant(QString());
    }
};

void announce(bool animations)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
    signal << u"org.gnome.desktop.interface"_s << u"enable-animations"_s
           << QVariant::fromValue(QDBusVariant(animations));
    QDBusConnection::sessionBus().send(signal);
}

QVariantList articles(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        Article a;
        a.id = 100 + i;
        a.title = u"عنوان الخبر رقم %1"_s.arg(i);
        a.date = QDateTime::currentDateTimeUtc().addSecs(-3600);
        list.append(QVariant::fromValue(a));
    }
    return list;
}

// The ticker and the carousel side by side, with the engine's own
// ReducedMotion at hand.
const QByteArray kMovingParts = R"(
import QtQuick
import QtQuick.Controls
import Kivora
ApplicationWindow {
    id: window
    property var articles: []
    readonly property QtObject reduced: ReducedMotion
    readonly property alias ticker: ticker
    readonly property alias carousel: carousel
    Column {
        width: parent.width
        HeadlinesTicker { id: ticker; width: parent.width; articles: window.articles }
        GalleryCarousel { id: carousel; width: parent.width; articles: window.articles }
    }
}
)";

} // namespace

class TestReducedMotion : public QObject
{
    Q_OBJECT

    PrivateStorage m_storage;

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        QVERIFY(m_storage.open(u"Kivora reduced motion tests"_s));
    }

    void withoutAPortalMotionStays()
    {
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService));
        ReducedMotion motion;
        // The portal's absence is an error answer; wait for a round trip.
        QDBusMessage ping = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                           u"org.freedesktop.DBus"_s, u"GetId"_s);
        QDBusConnection::sessionBus().call(ping);
        QCoreApplication::processEvents();
        QVERIFY(!motion.isActive());
    }

    void followsTheDesktop()
    {
        FakeSettings portal;
        portal.animations = false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(kService));

        ReducedMotion motion;
        QSignalSpy changed(&motion, &ReducedMotion::activeChanged);
        QTRY_VERIFY(motion.isActive());

        announce(true);
        QTRY_VERIFY(!motion.isActive());
        announce(false);
        QTRY_VERIFY(motion.isActive());
        QCOMPARE(changed.size(), 3);

        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
    }

    // Less motion when the desktop asks for it or the reader chose it; the
    // choice is stored, and read back by the next start.
    void readersChoice_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("neither") << false << false;
        QTest::newRow("the desktop alone") << true << false;
        QTest::newRow("the reader alone") << false << true;
        QTest::newRow("both") << true << true;
    }
    void readersChoice()
    {
        QFETCH(bool, desktop);
        QFETCH(bool, chosen);
        Storage::setReducedMotion(false);
        {
            ReducedMotion motion;
            QVERIFY(!motion.isActive());
            QSignalSpy changed(&motion, &ReducedMotion::activeChanged);
            motion.setActive(desktop);
            motion.setChosen(chosen);
            QCOMPARE(motion.isActive(), desktop || chosen);
            QCOMPARE(changed.size(), desktop || chosen ? 1 : 0);
            QCOMPARE(Storage::reducedMotion(), chosen);
            // The desktop changing its mind leaves the reader's choice.
            motion.setActive(false);
            QCOMPARE(motion.isActive(), chosen);
        }
        ReducedMotion next;
        QCOMPARE(next.isChosen(), chosen);
        QCOMPARE(next.isActive(), chosen);
    }

    // Choosing less motion stops the strip and the carousel's advance at
    // once; turning it off again starts both.
    void choiceStopsTheTickerAndTheCarousel()
    {
        const QString missing = AppWindow::prepare();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        Storage::setReducedMotion(false);
        AppWindow app;
        QQuickWindow *window = app.loadData(kMovingParts, 900, 600, {{u"articles"_s, articles(4)}});
        QVERIFY(window);
        QObject *reduced = window->property("reduced").value<QObject *>();
        QObject *ticker = window->property("ticker").value<QObject *>();
        QObject *carousel = window->property("carousel").value<QObject *>();
        QVERIFY(reduced && ticker && carousel);
        QObject *strip = ticker->property("motion").value<QObject *>();
        QObject *advance = carousel->property("advanceTimer").value<QObject *>();
        QVERIFY(strip && advance);
        QTRY_VERIFY(strip->property("running").toBool());
        QTRY_VERIFY(advance->property("running").toBool());

        QVERIFY(reduced->setProperty("chosen", true));
        QVERIFY(!strip->property("running").toBool());
        QVERIFY(!advance->property("running").toBool());
        QVERIFY(Storage::reducedMotion());

        QVERIFY(reduced->setProperty("chosen", false));
        QVERIFY(strip->property("running").toBool());
        QVERIFY(advance->property("running").toBool());
        QVERIFY(!Storage::reducedMotion());
        app.close();
    }
};

QTEST_MAIN(TestReducedMotion)
#include "tst_reduced_motion.moc"
