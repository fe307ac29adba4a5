#include "desktop/dbus/freedesktop_notifier.h"

#include "desktop/app_identity.h"
#include "desktop/desktop_log.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>

using namespace Qt::StringLiterals;

const QString FreedesktopNotifier::serviceName = u"org.freedesktop.Notifications"_s;
const QString FreedesktopNotifier::objectPath = u"/org/freedesktop/Notifications"_s;

namespace {

const QString kInterface = u"org.freedesktop.Notifications"_s;
const QString kOpenAction = u"default"_s;
const QString kOpenLabel = u"افتح الخبر"_s;
// Remembered notifications, for services that never report them closed.
constexpr qsizetype kRemembered = 64;

QString escapedMarkup(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

Notifier *createPlatformNotifier(QObject *parent)
{
    return new FreedesktopNotifier(parent);
}

FreedesktopNotifier::FreedesktopNotifier(QObject *parent)
    : Notifier(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Signals from whichever process owns the service name, now or later.
    bus.connect(serviceName, objectPath, kInterface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(uint, QString)));
    bus.connect(serviceName, objectPath, kInterface, u"NotificationClosed"_s, this,
                SLOT(onNotificationClosed(uint, uint)));
    // A service that comes or goes takes its capabilities and its
    // notifications with it.
    auto *watcher = new QDBusServiceWatcher(serviceName, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        m_capabilities.reset();
        m_articles.clear();
        m_order.clear();
    });
}

FreedesktopNotifier::~FreedesktopNotifier() = default;

void FreedesktopNotifier::serviceMissing(const QDBusMessage &reply)
{
    m_capabilities.reset();
    if (m_reportedMissing)
        return;
    m_reportedMissing = true;
    qCInfo(lcDesktop).noquote() << "no notification service answers; new articles are not shown:" << reply.errorName()
                                << reply.errorMessage();
}

QCoro::Task<std::optional<QStringList>> FreedesktopNotifier::capabilities()
{
    // A copy: QCoro moves from what co_return names, member or not.
    if (m_capabilities)
        co_return std::optional<QStringList>(m_capabilities);
    QPointer<FreedesktopNotifier> self(this);
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, kInterface, u"GetCapabilities"_s);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, int(m_timeout.count()));
    const QDBusMessage reply = co_await pending;
    if (!self)
        co_return std::nullopt;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        serviceMissing(reply);
        co_return std::nullopt;
    }
    // A list of strings may arrive still marshalled.
    m_capabilities = qdbus_cast<QStringList>(reply.arguments().value(0));
    co_return std::optional<QStringList>(m_capabilities);
}

QCoro::Task<void> FreedesktopNotifier::show(Announcement announcement)
{
    QPointer<FreedesktopNotifier> self(this);
    if (!QDBusConnection::sessionBus().isConnected()) {
        if (!m_reportedMissing)
            qCInfo(lcDesktop) << "no session bus; new articles are not shown";
        m_reportedMissing = true;
        co_return;
    }
    const std::optional<QStringList> caps = co_await capabilities();
    if (!self || !caps)
        co_return;

    // The body is markup where the service reads markup: the section's
    // name is the site's text and must show as written.
    const bool markup = caps->contains(u"body-markup"_s);
    const QString body = markup ? escapedMarkup(announcement.section) : announcement.section;
    QStringList actions;
    if (caps->contains(u"actions"_s))
        actions = {kOpenAction, kOpenLabel};
    QVariantMap hints;
    hints.insert(u"desktop-entry"_s, desktopEntryName());
    if (announcement.sound)
        hints.insert(u"sound-name"_s, u"message-new-instant"_s);
    else
        hints.insert(u"suppress-sound"_s, true);

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, kInterface, u"Notify"_s);
    call << siteName()                           // app_name
         << uint(0)                              // replaces_id: a new notification
         << desktopEntryName()                   // app_icon: the installed icon's name
         << announcement.title                   // summary: plain text
         << body << actions << hints << int(-1); // expire_timeout: the service's own
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, int(m_timeout.count()));
    const QDBusMessage reply = co_await pending;
    if (!self)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        serviceMissing(reply);
        co_return;
    }
    m_reportedMissing = false;
    const uint id = reply.arguments().value(0).toUInt();
    if (id == 0)
        co_return;
    if (!m_articles.contains(id))
        m_order.append(id);
    m_articles.insert(id, announcement.articleId);
    while (m_order.size() > kRemembered)
        m_articles.remove(m_order.takeFirst());
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    Q_UNUSED(actionKey) // the click and the one button both open the article
    const auto found = m_articles.constFind(id);
    if (found == m_articles.constEnd())
        return; // another application's notification
    emit articleChosen(found.value());
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    if (m_articles.remove(id))
        m_order.removeOne(id);
}
