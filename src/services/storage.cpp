#include "services/storage.h"

#include "utils/json.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <functional>
#include <qt6keychain/keychain.h>

const QString Storage::defaultThemeMode = QStringLiteral("system");
const QString Storage::defaultRadioVoice = QStringLiteral("ar-EG-SalmaNeural");

namespace {

const QString kCredentials = QStringLiteral("credentials");
const QString kThemeMode = QStringLiteral("theme_mode");
const QString kRadioVoice = QStringLiteral("radio_voice");
const QString kReactions = QStringLiteral("reactions");
const QString kDismissedBreaking = QStringLiteral("dismissed_breaking");
const QString kLastNotified = QStringLiteral("last_notified_id");
const QString kNotifPrefs = QStringLiteral("notif_prefs");
const QString kLastUser = QStringLiteral("last_user");
const QString kWindowPlacement = QStringLiteral("window_placement");
const QString kReadingTextStep = QStringLiteral("reading_text_step");

QSettings *g_settings = nullptr;
QString g_keychainService = QStringLiteral("Kivora");

// The credentials' name in the store. Windows' Credential Manager has no
// services: QtKeychain names its entry by the key alone, so there the key
// carries the service ("Kivora/credentials"), and a private store (a test's)
// stays apart from the app's.
QString credentialKey(const QString &service)
{
#ifdef Q_OS_WIN
    return service + u'/' + kCredentials;
#else
    Q_UNUSED(service);
    return kCredentials;
#endif
}
// The credentials' JSON text as last read or written; empty for none.
QString g_credentialsText;
bool g_credentialStoreAvailable = false;
// The read of the stored credentials while it runs, and whether a sign-in or
// sign-out replaced them before it ended (the read's value is then stale).
QPointer<QKeychain::Job> g_credentialRead;
bool g_credentialReadPending = false;
bool g_credentialsWrittenDuringRead = false;

// Keychain writes run one after another so that a removal that follows a
// write is applied after it, never before.
std::deque<std::function<QKeychain::Job *()>> g_keychainQueue;
QPointer<QKeychain::Job> g_runningJob;

void runNextKeychainJob()
{
    if (g_runningJob || g_keychainQueue.empty())
        return;
    auto start = std::move(g_keychainQueue.front());
    g_keychainQueue.pop_front();
    QKeychain::Job *job = start();
    g_runningJob = job;
    QObject::connect(job, &QKeychain::Job::finished, job, [](QKeychain::Job *finished) {
        // Failures are not reported: the value still holds for this run.
        // No longer running as of now, not once deleted: a deletion waits
        // for the event loop it was asked from, and the next job must not.
        if (g_runningJob == finished)
            g_runningJob = nullptr;
        QTimer::singleShot(0, [] { runNextKeychainJob(); });
    });
    job->start();
}

void enqueueKeychainJob(std::function<QKeychain::Job *()> start)
{
    g_keychainQueue.push_back(std::move(start));
    runNextKeychainJob();
}

qint64 readInteger(const QString &key)
{
    if (!g_settings)
        return 0;
    bool ok = false;
    const qint64 value = g_settings->value(key).toString().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

QString readText(const QString &key, const QString &fallback)
{
    if (!g_settings)
        return fallback;
    const QVariant value = g_settings->value(key);
    return value.isValid() ? value.toString() : fallback;
}

void write(const QString &key, const QVariant &value)
{
    if (g_settings)
        g_settings->setValue(key, value); // QSettings persists it in the background
}

// The stored reactions map, or an empty one when absent or unreadable.
Json readReactions()
{
    const QString text = readText(kReactions, QString());
    if (text.isEmpty())
        return Json::object();
    try {
        Json map = JsonRead::parse(text.toUtf8());
        if (!map.is_object())
            return Json::object();
        for (const auto &[key, value] : map.items())
            if (!value.is_string())
                return Json::object();
        return map;
    } catch (const std::exception &) {
        qCInfo(lcStorage) << "stored value unreadable, ignored:"
                          << "reactions";
        return Json::object();
    }
}

} // namespace

void Storage::open()
{
    if (!g_settings) {
        // NativeFormat is an INI file under the user's config folder on Linux
        // and the registry on Windows.
#ifdef Q_OS_WIN
        // A config folder named as on Linux (a test's private store sets
        // one) holds the same INI file there; otherwise the registry.
        if (const QString config = qEnvironmentVariable("XDG_CONFIG_HOME"); !config.isEmpty())
            g_settings = new QSettings(config + QStringLiteral("/Kivora/kivora.conf"), QSettings::IniFormat);
#endif
        if (!g_settings)
            g_settings = new QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Kivora"),
                                       QStringLiteral("kivora"));
    }
    if (g_credentialReadPending)
        return;
    g_credentialsText.clear();
    g_credentialStoreAvailable = false;
    g_credentialsWrittenDuringRead = false;
    g_credentialReadPending = true;

    // The read takes its turn in the queue like the writes, so a sign-in
    // written meanwhile is stored after the read, and its value is the one
    // kept. The job exists from now on, for whoever waits for it.
    auto *job = new QKeychain::ReadPasswordJob(g_keychainService);
    job->setInsecureFallback(false);
    job->setKey(credentialKey(g_keychainService));
    g_credentialRead = job;
    QObject::connect(job, &QKeychain::Job::finished, job, [job] {
        g_credentialReadPending = false;
        if (job->error() == QKeychain::NoError) {
            if (!g_credentialsWrittenDuringRead)
                g_credentialsText = job->textData();
            g_credentialStoreAvailable = true;
        } else {
            g_credentialStoreAvailable = job->error() == QKeychain::EntryNotFound;
            if (!g_credentialStoreAvailable)
                qCInfo(lcStorage) << "the credential store cannot be read:" << job->errorString();
        }
    });
    enqueueKeychainJob([job] { return job; });
}

QCoro::Task<void> Storage::credentialsRead()
{
    // The handler above has run by the time the awaiting side resumes.
    while (g_credentialReadPending && g_credentialRead)
        co_await qCoro(g_credentialRead.data(), &QKeychain::Job::finished);
}

QCoro::Task<void> Storage::init()
{
    open();
    co_await credentialsRead();
}

QCoro::Task<void> Storage::flush()
{
    if (g_settings)
        g_settings->sync();
    QDeadlineTimer deadline(5000);
    while ((g_runningJob || !g_keychainQueue.empty()) && !deadline.hasExpired()) {
        QTimer tick;
        tick.start(10);
        co_await qCoro(&tick).waitForTimeout();
    }
}

void Storage::close()
{
    if (g_settings) {
        g_settings->sync();
        delete g_settings;
        g_settings = nullptr;
    }
    g_credentialsText.clear();
}

bool Storage::isOpen()
{
    return g_settings != nullptr;
}

std::optional<Credentials> Storage::credentials()
{
    if (g_credentialsText.isEmpty())
        return std::nullopt;
    try {
        const Json json = JsonRead::parse(g_credentialsText.toUtf8());
        if (!json.is_object())
            return std::nullopt;
        return Credentials::fromJson(json);
    } catch (const std::exception &) {
        // Only which value: its text may hold a secret.
        qCInfo(lcStorage) << "stored value unreadable, ignored:"
                          << "credentials";
        return std::nullopt;
    }
}

void Storage::setCredentials(const std::optional<Credentials> &value)
{
    const QString service = g_keychainService;
    if (g_credentialReadPending)
        g_credentialsWrittenDuringRead = true;
    if (!value) {
        g_credentialsText.clear();
        enqueueKeychainJob([service] {
            auto *job = new QKeychain::DeletePasswordJob(service);
            job->setInsecureFallback(false);
            job->setKey(credentialKey(service));
            return job;
        });
        return;
    }
    const QString text = QString::fromUtf8(JsonRead::serialize(value->toJson()));
    g_credentialsText = text;
    enqueueKeychainJob([service, text] {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setInsecureFallback(false);
        job->setKey(credentialKey(service));
        job->setTextData(text);
        return job;
    });
}

bool Storage::credentialStoreAvailable()
{
    return g_credentialStoreAvailable;
}

std::optional<WpUser> Storage::lastUser()
{
    const QString text = readText(kLastUser, QString());
    if (text.isEmpty())
        return std::nullopt;
    try {
        const Json json = JsonRead::parse(text.toUtf8());
        if (!json.is_object())
            return std::nullopt;
        WpUser user;
        user.id = JsonRead::integer(json, "id");
        user.name = JsonRead::text(json, "name");
        user.username = JsonRead::text(json, "username");
        if (const Json *avatar = JsonRead::entry(json, "avatarUrl"))
            user.avatarUrl = JsonRead::textForm(*avatar);
        if (const Json *roles = JsonRead::entry(json, "roles"); roles && roles->is_array())
            for (const Json &role : *roles)
                user.roles.append(JsonRead::textForm(role));
        return user;
    } catch (const std::exception &) {
        qCInfo(lcStorage) << "stored value unreadable, ignored:"
                          << "lastUser";
        return std::nullopt;
    }
}

void Storage::setLastUser(const std::optional<WpUser> &user)
{
    if (!user) {
        if (g_settings)
            g_settings->remove(kLastUser);
        return;
    }
    // The record's own fields, already decoded: read back as they are.
    Json json = Json::object();
    json["id"] = user->id;
    json["name"] = user->name.toStdString();
    json["username"] = user->username.toStdString();
    if (user->avatarUrl)
        json["avatarUrl"] = user->avatarUrl->toStdString();
    Json roles = Json::array();
    for (const QString &role : user->roles)
        roles.push_back(role.toStdString());
    json["roles"] = roles;
    write(kLastUser, QString::fromUtf8(JsonRead::serialize(json)));
}

QString Storage::themeMode()
{
    return readText(kThemeMode, defaultThemeMode);
}

void Storage::setThemeMode(const QString &mode)
{
    write(kThemeMode, mode);
}

QString Storage::windowPlacement()
{
    return readText(kWindowPlacement, QString());
}

void Storage::setWindowPlacement(const QString &placement)
{
    write(kWindowPlacement, placement);
}

QString Storage::radioVoice()
{
    return readText(kRadioVoice, defaultRadioVoice);
}

void Storage::setRadioVoice(const QString &voice)
{
    write(kRadioVoice, voice);
}

std::optional<QString> Storage::reactionFor(qint64 articleId)
{
    const Json map = readReactions();
    if (const Json *kind = JsonRead::entry(map, QByteArray::number(articleId).constData()))
        return JsonRead::textForm(*kind);
    return std::nullopt;
}

void Storage::setReaction(qint64 articleId, const std::optional<QString> &kind)
{
    Json map = readReactions();
    const std::string key = std::to_string(articleId);
    if (kind)
        map[key] = kind->toStdString();
    else
        map.erase(key);
    write(kReactions, QString::fromUtf8(JsonRead::serialize(map)));
}

qint64 Storage::dismissedBreakingId()
{
    return readInteger(kDismissedBreaking);
}

void Storage::setDismissedBreakingId(qint64 id)
{
    write(kDismissedBreaking, QString::number(id));
}

int Storage::readingTextStep()
{
    return int(std::clamp<qint64>(readInteger(kReadingTextStep), minReadingTextStep, maxReadingTextStep));
}

void Storage::setReadingTextStep(int step)
{
    write(kReadingTextStep, QString::number(std::clamp(step, minReadingTextStep, maxReadingTextStep)));
}

qint64 Storage::lastNotifiedId()
{
    return readInteger(kLastNotified);
}

void Storage::setLastNotifiedId(qint64 id)
{
    write(kLastNotified, QString::number(id));
}

NotificationPrefs Storage::notificationPrefs()
{
    const QString text = readText(kNotifPrefs, QString());
    if (text.isEmpty())
        return {};
    try {
        return NotificationPrefs::fromJson(JsonRead::parse(text.toUtf8()));
    } catch (const std::exception &) {
        qCInfo(lcStorage) << "stored value unreadable, ignored:"
                          << "notificationPrefs";
        return {};
    }
}

void Storage::setNotificationPrefs(const NotificationPrefs &prefs)
{
    write(kNotifPrefs, QString::fromUtf8(JsonRead::serialize(prefs.toJson())));
}

void Storage::setKeychainService(const QString &service)
{
    g_keychainService = service;
}
