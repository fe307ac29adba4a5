/*
 * Keeps the desktop's wish and the reader's stored choice apart, and isActive() is true when
 * either is. The desktop's value arrives through the reply to one Read call and through later
 * change signals. Both paths end in setActive(), inverted because the setting says that animations
 * are on. Without a session bus, or on Windows, no portal is asked and the stored choice still
 * applies.
 */
#include "widgets/reduced_motion.h"

#include "services/storage.h"

#ifndef _WIN32
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

using namespace Qt::StringLiterals;

#ifndef _WIN32
namespace {

const QString kPortal = u"org.freedesktop.portal.Desktop"_s;
const QString kPortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString kSettings = u"org.freedesktop.portal.Settings"_s;
const QString kGroup = u"org.gnome.desktop.interface"_s;
const QString kKey = u"enable-animations"_s;

// The portal wraps the value in a variant, some versions twice.
QVariant unwrap(QVariant value)
{
    // The exact type check ends the loop at the first plain value: a bool wrapped twice takes two
    // passes.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

#endif

ReducedMotion::ReducedMotion(QObject *parent)
    : QObject(parent)
    , m_chosen(Storage::reducedMotion())
{
#ifndef _WIN32
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the Read goes out, so a change made in between still arrives.
    bus.connect(kPortal, kPortalPath, kSettings, u"SettingChanged"_s, this, SLOT(onPortalSignal(QDBusMessage)));
    // Asked without waiting: a desktop without a portal answers with an error.
    QDBusMessage read = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, u"Read"_s);
    read << kGroup << kKey;
    // Owned by this object, so the callback cannot outlive it. An error or no answer within 3000
    // ms leaves m_desktop unchanged.
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isValid())
            setActive(!unwrap(reply.value().variant()).toBool());
    });
#endif
}

void ReducedMotion::setActive(bool active)
{
    if (m_desktop == active)
        return;
    // With m_chosen already true, m_desktop turning true changes nothing for listeners, so no
    // signal goes out.
    const bool was = isActive();
    m_desktop = active;
    if (isActive() != was)
        emit activeChanged();
}

void ReducedMotion::setChosen(bool chosen)
{
    if (m_chosen == chosen)
        return;
    const bool was = isActive();
    m_chosen = chosen;
    Storage::setReducedMotion(chosen);
    emit chosenChanged();
    if (isActive() != was)
        emit activeChanged();
}

#ifndef _WIN32
void ReducedMotion::onPortalSignal(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() >= 3 && args.at(0).toString() == kGroup && args.at(1).toString() == kKey)
        setActive(!unwrap(args.at(2)).toBool());
}
#endif
