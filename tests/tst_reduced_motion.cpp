// The desktop's wish for less motion, as the desktop portal tells it on
// the session bus: read when the app starts, followed when it changes, and
// nothing asked of a desktop without a portal.

#include "widgets/reduced_motion.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QtTest>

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

} // namespace

class TestReducedMotion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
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
};

QTEST_GUILESS_MAIN(TestReducedMotion)
#include "tst_reduced_motion.moc"
