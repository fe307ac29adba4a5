/*
 * Polls the site on a timer and turns a fetched page into announcements and radio reading. A start
 * or a tick calls checkNow, which fetches the first page and hands it to considerTask; that
 * compares ids with the stored last notified id, announces matches oldest first and then moves the
 * stored id forward. The work runs in coroutines, so a guarded pointer is tested after a wait
 * before members are touched again.
 */
#include "state/notification_provider.h"

#include "services/api.h"
#include "services/notification_service.h"
#include "services/storage.h"
#include "state/radio_provider.h"

#include <QTimer>
#include <algorithm>

namespace {

// The period the app polls at: the default unless KIVORA_POLL_SECONDS holds a
// positive whole number (a soak run polls every few seconds).
NotificationProvider::Options optionsFromEnvironment()
{
    NotificationProvider::Options options;
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("KIVORA_POLL_SECONDS", &ok);
    if (ok && seconds > 0)
        options.period = std::chrono::seconds(seconds);
    return options;
}

} // namespace

NotificationProvider::NotificationProvider(Api *api, RadioProvider *radio, QObject *parent)
    : NotificationProvider(api, radio, optionsFromEnvironment(), parent)
{
}

NotificationProvider::NotificationProvider(Api *api, RadioProvider *radio, Options options, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_radio(radio)
    , m_options(options)
    , m_prefs(Storage::notificationPrefs())
{
    if (m_prefs.enabled)
        start();
}

NotificationProvider::~NotificationProvider() = default;

bool NotificationProvider::polling() const
{
    return m_timer != nullptr;
}

void NotificationProvider::updatePrefs(const NotificationPrefs &prefs)
{
    if (m_disposed)
        return;
    // Read before the overwrite, so that only a real switch touches the timer; changing another
    // preference while enabled leaves the current period running.
    const bool wasEnabled = m_prefs.enabled;
    m_prefs = prefs;
    Storage::setNotificationPrefs(prefs);
    emit changed();
    if (prefs.enabled && !wasEnabled)
        start();
    else if (!prefs.enabled && wasEnabled)
        stop();
}

QCoro::Task<void> NotificationProvider::enableWithPermission(NotificationPrefs prefs)
{
    QPointer<NotificationProvider> self(this);
    co_await NotificationService::init();
    // Refused or not, notifications are enabled: the poller and the radio
    // need no permission.
    co_await NotificationService::requestPermission();
    if (self)
        updatePrefs(prefs);
}

void NotificationProvider::start()
{
    // Leaves one timer at most, so a repeated start begins a new period instead of doubling the
    // checks.
    stop();
    m_timer = new QTimer(this);
    m_timer->setInterval(m_options.period);
    connect(m_timer, &QTimer::timeout, this, [this] { checkNow(); });
    m_timer->start();
    checkNow();
}

void NotificationProvider::stop()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // Deferred because stop can be reached from the timer's own timeout, through a listener of
    // changed.
    m_timer->deleteLater();
    m_timer = nullptr;
}

void NotificationProvider::dispose()
{
    m_disposed = true;
    stop();
    disconnect(this, &NotificationProvider::changed, nullptr, nullptr);
    disconnect(this, &NotificationProvider::announced, nullptr, nullptr);
}

QCoro::Task<void> NotificationProvider::checkNow()
{
    if (m_disposed || !m_prefs.enabled || m_checking)
        co_return;
    QPointer<NotificationProvider> self(this);
    // Set before the first wait, so a tick that arrives during a slow fetch returns at once.
    m_checking = true;
    emit changed();

    std::optional<Paged<Article>> page;
    try {
        if (Api *api = m_api) {
            Api::ArticleQuery query;
            query.page = 1;
            query.perPage = pageSize;
            page = co_await api->fetchArticles(query);
        }
    } catch (...) {
        // A failed check is silent; the next one tries again.
    }
    if (!self)
        co_return;

    if (page && !page->items.isEmpty()) {
        try {
            co_await considerTask(page->items);
        } catch (...) {
        }
        if (!self)
            co_return;
    }

    m_checking = false;
    emit changed();
}

QCoro::Task<void> NotificationProvider::considerTask(QList<Article> page)
{
    QPointer<NotificationProvider> self(this);
    qint64 newest = 0;
    for (const Article &article : page)
        newest = std::max(newest, article.id);
    // Stored anew only at the end: if an announcement throws, the id stays and the next check
    // considers the same articles again.
    const qint64 last = Storage::lastNotifiedId();

    if (last == 0) {
        // The first check ever: what is already on the site is not news.
        Storage::setLastNotifiedId(newest);
        co_return;
    }
    if (last >= newest)
        co_return;

    // With last at 10 and a page of 14, 12 and 9, newest is 14 and fresh becomes 12, 14 after the
    // sort.
    QList<Article> fresh;
    for (const Article &article : page)
        if (article.id > last)
            fresh.append(article);
    std::stable_sort(fresh.begin(), fresh.end(), [](const Article &a, const Article &b) { return a.id < b.id; });

    QList<Article> matching;
    for (const Article &article : fresh)
        if (m_prefs.matches(article))
            matching.append(article);

    // With eight matches the six lowest ids are announced, while readNewArticles below is given
    // all eight.
    for (qsizetype i = 0; i < std::min<qsizetype>(maxAnnounced, matching.size()); ++i) {
        co_await NotificationService::announce(matching.at(i), m_prefs.sound);
        if (!self)
            co_return;
        emit announced(matching.at(i));
    }

    if (m_prefs.autoRead && !matching.isEmpty() && m_radio)
        m_radio->readNewArticles(matching);

    // Articles that did not match are passed over for good.
    Storage::setLastNotifiedId(newest);
}
