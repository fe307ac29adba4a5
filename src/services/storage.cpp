#include "services/storage.h"

#include "services/site_config.h"
#include "utils/json.h"
#include "utils/log.h"
#include "utils/private_files.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QUuid>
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
const QString kReaderId = QStringLiteral("reader_id");
const QString kReactions = QStringLiteral("reactions");
const QString kDismissedBreaking = QStringLiteral("dismissed_breaking");
const QString kLastNotified = QStringLiteral("last_notified_id");
const QString kNotifPrefs = QStringLiteral("notif_prefs");
// The profile last confirmed, by site (the earlier format kept one, for
// the built-in site).
const QString kLastUsers = QStringLiteral("last_users");
const QString kLastUser = QStringLiteral("last_user");
const QString kWindowPlacement = QStringLiteral("window_placement");
const QString kReadingTextStep = QStringLiteral("reading_text_step");
const QString kReducedMotion = QStringLiteral("reduced_motion");
const QString kCommentDrafts = QStringLiteral("comment_drafts");
const QString kArticleDraft = QStringLiteral("article_draft");

QSettings *g_settings = nullptr;
QString g_keychainService = QStringLiteral("Kivora");
bool g_credentialStoreAvailable = false;

// The credentials of one site in this run.
struct SiteCredentials
{
    // The JSON text as last read or written; empty for none.
    QString text;
    // The read while it runs (the entry of the earlier format may follow
    // the site's own), and whether a sign-in or sign-out replaced the value
    // before it ended (what it reads is then stale).
    QPointer<QKeychain::Job> reading;
    bool pending = false;
    bool writtenDuringRead = false;
};
// By origin: the sites whose credentials this run has read or written.
QHash<QString, SiteCredentials> g_sites;

// The credential store's entry of a site, and the one entry of the format
// before sites had their own (it holds no origin).
QString entryKey(const QString &origin)
{
    return kCredentials + QLatin1Char('@') + origin;
}

// The name an entry goes under in the credential store. Windows' Credential
// Manager has no services: QtKeychain names its entry by the key alone, so
// there the key carries the service ("Kivora/credentials@…"), and a private
// store (a test's) stays apart from the app's.
QString storeKey(const QString &service, const QString &key)
{
#ifdef Q_OS_WIN
    return service + u'/' + key;
#else
    Q_UNUSED(service);
    return key;
#endif
}

// Keychain writes run one after another so that a removal that follows a
// write is applied after it, never before.
std::deque<std::function<QKeychain::Job *()>> g_keychainQueue;
// Empty when no job runs. As a QPointer it also clears itself if the job is deleted, so a lost job
// cannot block the queue.
QPointer<QKeychain::Job> g_runningJob;

void runNextKeychainJob()
{
    if (g_runningJob || g_keychainQueue.empty())
        return;
    auto start = std::move(g_keychainQueue.front());
    g_keychainQueue.pop_front();
    QKeychain::Job *job = start();
    // Recorded before start(), so that anything enqueued while the job is starting finds the queue
    // busy and waits.
    g_runningJob = job;
    QObject::connect(job, &QKeychain::Job::finished, job, [](QKeychain::Job *finished) {
        // Failures are not reported: the value still holds for this run.
        // No longer running as of now, not once deleted: a deletion waits
        // for the event loop it was asked from, and the next job must not.
        if (g_runningJob == finished)
            g_runningJob = nullptr;
        // The next job starts from the event loop, after the directly connected handlers of this
        // finished() signal have run, rather than nested inside them.
        QTimer::singleShot(0, [] { runNextKeychainJob(); });
    });
    job->start();
}

// Takes a function rather than a job, so a write or removal job is created when its turn comes. If
// nothing is running, that is immediately, inside this call.
void enqueueKeychainJob(std::function<QKeychain::Job *()> start)
{
    g_keychainQueue.push_back(std::move(start));
    runNextKeychainJob();
}

void startRead(const QString &origin, bool earlierFormat);

void onRead(const QString &origin, QKeychain::ReadPasswordJob *job, bool earlierFormat)
{
    const auto it = g_sites.find(origin);
    if (it == g_sites.end() || it->reading != job)
        return;
    SiteCredentials &site = *it;
    if (job->error() == QKeychain::NoError) {
        g_credentialStoreAvailable = true;
        if (!site.writtenDuringRead) {
            const QString text = job->textData();
            // Filed under the site and naming it: an entry copied under
            // another site's name is not sent there.
            QString named;
            try {
                const Json json = JsonRead::parse(text.toUtf8());
                named = JsonRead::text(json, "origin");
            } catch (const std::exception &) {
            }
            if (earlierFormat || named == origin)
                site.text = text;
            else
                qCInfo(lcStorage) << "stored credentials of another site, ignored";
        }
    } else if (job->error() == QKeychain::EntryNotFound) {
        g_credentialStoreAvailable = true;
        // Written before sites had entries of their own, hence by a run
        // against the built-in site (unless told otherwise, which only a
        // developer does): that site's, and no other's.
        if (!earlierFormat && !site.writtenDuringRead && origin == SiteConfig::defaultOriginKey()) {
            startRead(origin, true);
            return;
        }
    } else {
        qCInfo(lcStorage) << "the credential store cannot be read:" << job->errorString();
    }
    site.pending = false;
    site.reading = nullptr;
}

void startRead(const QString &origin, bool earlierFormat)
{
    SiteCredentials &site = g_sites[origin];
    site.pending = true;
    // The read takes its turn in the queue like the writes, so a sign-in
    // written meanwhile is stored after the read, and its value is the one
    // kept. The job exists from now on, for whoever waits for it.
    auto *job = new QKeychain::ReadPasswordJob(g_keychainService);
    job->setInsecureFallback(false);
    job->setKey(storeKey(g_keychainService, earlierFormat ? kCredentials : entryKey(origin)));
    site.reading = job;
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [origin, job, earlierFormat] { onRead(origin, job, earlierFormat); });
    enqueueKeychainJob([job] { return job; });
}

void deleteEntry(const QString &key)
{
    const QString service = g_keychainService;
    enqueueKeychainJob([service, key] {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setInsecureFallback(false);
        job->setKey(storeKey(service, key));
        return job;
    });
}

std::optional<WpUser> userFromJson(const Json &json)
{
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
}

Json userToJson(const WpUser &user)
{
    // The record's own fields, already decoded: read back as they are.
    Json json = Json::object();
    json["id"] = user.id;
    json["name"] = user.name.toStdString();
    json["username"] = user.username.toStdString();
    if (user.avatarUrl)
        json["avatarUrl"] = user.avatarUrl->toStdString();
    Json roles = Json::array();
    for (const QString &role : user.roles)
        roles.push_back(role.toStdString());
    json["roles"] = roles;
    return json;
}

// A missing key, text that is not a whole number and a value beyond 64 bits all give 0: " 42 "
// reads as 42, "4x" as 0. Callers therefore cannot tell a stored 0 from none.
qint64 readInteger(const QString &key)
{
    if (!g_settings)
        return 0;
    bool ok = false;
    const qint64 value = g_settings->value(key).toString().trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// The fallback stands in for an absent key only; a stored empty string comes back empty.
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
        // One value that is not a string discards the whole map: {"5":"like","6":1} reads as
        // empty. What is returned can thus be used as id-to-text pairs without further type
        // checks.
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

// A stored JSON object, or an empty one when absent or unreadable.
Json readObject(const QString &key)
{
    const QString text = readText(key, QString());
    if (text.isEmpty())
        return Json::object();
    try {
        Json value = JsonRead::parse(text.toUtf8());
        if (value.is_object())
            return value;
    } catch (const std::exception &) {
    }
    qCInfo(lcStorage).noquote() << "stored value unreadable, ignored:" << key;
    return Json::object();
}

void writeObject(const QString &key, const Json &value)
{
    if (value.empty()) {
        if (g_settings)
            g_settings->remove(key);
        return;
    }
    write(key, QString::fromUtf8(JsonRead::serialize(value)));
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
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        // The reader's alone before anything is written: QSettings keeps
        // the mode of the file it replaces at each write.
        if (!g_settings->fileName().isEmpty()) {
            PrivateFiles::makeFolder(QFileInfo(g_settings->fileName()).absolutePath());
            PrivateFiles::makeFile(g_settings->fileName());
        }
#endif
    }
}

void Storage::open(const QUrl &site)
{
    open();
    const QString origin = SiteConfig::originKey(site);
    if (origin.isEmpty())
        return;
    if (const auto it = g_sites.constFind(origin); it != g_sites.cend())
        return; // read, or being read, in this run
    startRead(origin, false);
}

QCoro::Task<void> Storage::credentialsRead(const QUrl &site)
{
    const QString origin = SiteConfig::originKey(site);
    if (origin.isEmpty())
        co_return;
    if (!g_sites.contains(origin))
        startRead(origin, false);
    // The handler above has run by the time the awaiting side resumes; it
    // may have started the read of the earlier entry, which is awaited too.
    while (true) {
        const auto it = g_sites.constFind(origin);
        if (it == g_sites.cend() || !it->pending || !it->reading)
            break;
        QPointer<QKeychain::Job> job = it->reading;
        co_await qCoro(job.data(), &QKeychain::Job::finished);
    }
}

QCoro::Task<void> Storage::init()
{
    open();
    co_return;
}

QCoro::Task<void> Storage::init(const QUrl &site)
{
    open(site);
    co_await credentialsRead(site);
}

QCoro::Task<void> Storage::flush()
{
    if (g_settings)
        g_settings->sync();
    // The five seconds bound the keychain wait only; sync() above has already returned by then.
    QDeadlineTimer deadline(5000);
    // Both conditions are needed: between two jobs g_runningJob is empty while the queue still
    // holds work, and during the last job it is the other way round.
    while ((g_runningJob || !g_keychainQueue.empty()) && !deadline.hasExpired()) {
        // Waiting on a timer returns control to the event loop, which the jobs need in order to
        // finish and start one another.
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
    // Read again at the next open; a read under way still ends here.
    g_sites.removeIf([](const auto &entry) { return !entry.value().pending; });
}

bool Storage::isOpen()
{
    return g_settings != nullptr;
}

std::optional<Credentials> Storage::credentials(const QUrl &site)
{
    const auto it = g_sites.constFind(SiteConfig::originKey(site));
    if (it == g_sites.cend() || it->text.isEmpty())
        return std::nullopt;
    try {
        const Json json = JsonRead::parse(it->text.toUtf8());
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

void Storage::setCredentials(const QUrl &site, const std::optional<Credentials> &value)
{
    const QString origin = SiteConfig::originKey(site);
    if (origin.isEmpty())
        return;
    SiteCredentials &entry = g_sites[origin];
    if (entry.pending)
        entry.writtenDuringRead = true;
    // Once this site's own entry is written or erased, the entry of the
    // earlier format (the built-in site's) has no more to say.
    const bool earlierEntryIsThis = origin == SiteConfig::defaultOriginKey();
    if (!value) {
        entry.text.clear();
        deleteEntry(entryKey(origin));
        if (earlierEntryIsThis)
            deleteEntry(kCredentials);
        return;
    }
    Json json = value->toJson();
    json["origin"] = origin.toStdString();
    const QString text = QString::fromUtf8(JsonRead::serialize(json));
    entry.text = text;
    const QString service = g_keychainService;
    enqueueKeychainJob([service, key = entryKey(origin), text] {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setInsecureFallback(false);
        job->setKey(storeKey(service, key));
        job->setTextData(text);
        return job;
    });
    if (earlierEntryIsThis)
        deleteEntry(kCredentials);
}

void Storage::forgetAllCredentials()
{
    for (const QString &origin : g_sites.keys())
        setCredentials(QUrl(origin), std::nullopt);
    deleteEntry(kCredentials);
}

bool Storage::credentialStoreAvailable()
{
    return g_credentialStoreAvailable;
}

std::optional<WpUser> Storage::lastUser(const QUrl &site)
{
    const QString origin = SiteConfig::originKey(site);
    if (origin.isEmpty())
        return std::nullopt;
    try {
        const QString text = readText(kLastUsers, QString());
        if (!text.isEmpty()) {
            const Json map = JsonRead::parse(text.toUtf8());
            if (const Json *user = JsonRead::entry(map, origin.toUtf8().constData()))
                return userFromJson(*user);
        }
        const QString earlier = readText(kLastUser, QString());
        if (!earlier.isEmpty() && origin == SiteConfig::defaultOriginKey())
            return userFromJson(JsonRead::parse(earlier.toUtf8()));
    } catch (const std::exception &) {
        qCInfo(lcStorage) << "stored value unreadable, ignored:"
                          << "lastUser";
    }
    return std::nullopt;
}

void Storage::setLastUser(const QUrl &site, const std::optional<WpUser> &user)
{
    const QString origin = SiteConfig::originKey(site);
    if (origin.isEmpty() || !g_settings)
        return;
    Json map = Json::object();
    try {
        const QString text = readText(kLastUsers, QString());
        if (!text.isEmpty())
            map = JsonRead::parse(text.toUtf8());
    } catch (const std::exception &) {
    }
    if (!map.is_object())
        map = Json::object();
    if (user)
        map[origin.toStdString()] = userToJson(*user);
    else
        map.erase(origin.toStdString());
    write(kLastUsers, QString::fromUtf8(JsonRead::serialize(map)));
    if (origin == SiteConfig::defaultOriginKey())
        g_settings->remove(kLastUser);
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

QString Storage::readerId()
{
    if (!g_settings)
        return QString();
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}$"));
    QString id = readText(kReaderId, QString());
    if (!shape.match(id).hasMatch()) {
        id = QUuid::createUuid().toString(QUuid::Id128);
        write(kReaderId, id);
    }
    return id;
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

// Rewrites the whole map, as all reactions share one stored value. Passing nullopt erases the
// article's entry, and erasing one that is absent changes nothing.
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

std::optional<Storage::CommentDraft> Storage::commentDraft(qint64 articleId)
{
    const Json drafts = readObject(kCommentDrafts);
    const Json *draft = JsonRead::entry(drafts, QByteArray::number(articleId).constData());
    if (!draft || !draft->is_object())
        return std::nullopt;
    CommentDraft found{JsonRead::text(*draft, "text"), JsonRead::text(*draft, "name"), JsonRead::text(*draft, "email")};
    try {
        found.replyToId = std::max<qint64>(0, JsonRead::integer(*draft, "reply_to"));
    } catch (const std::exception &) {
    }
    if (found.replyToId != 0)
        found.replyToName = JsonRead::text(*draft, "reply_to_name");
    if (found.text.trimmed().isEmpty())
        return std::nullopt;
    return found;
}

void Storage::setCommentDraft(qint64 articleId, const CommentDraft &draft)
{
    Json drafts = readObject(kCommentDrafts);
    const std::string key = std::to_string(articleId);
    // Written again, a draft becomes the newest.
    drafts.erase(key);
    if (!draft.text.trimmed().isEmpty()) {
        drafts[key] = Json{{"text", draft.text.toStdString()},
                           {"name", draft.name.toStdString()},
                           {"email", draft.email.toStdString()}};
        if (draft.replyToId > 0) {
            drafts[key]["reply_to"] = draft.replyToId;
            drafts[key]["reply_to_name"] = draft.replyToName.toStdString();
        }
        while (drafts.size() > size_t(maxCommentDrafts))
            drafts.erase(drafts.begin());
    }
    writeObject(kCommentDrafts, drafts);
}

std::optional<Storage::ArticleDraft> Storage::articleDraft()
{
    const Json draft = readObject(kArticleDraft);
    ArticleDraft found{JsonRead::text(draft, "user"), JsonRead::text(draft, "title"), JsonRead::text(draft, "body"), 0};
    try {
        found.categoryId = std::max<qint64>(0, JsonRead::integer(draft, "category"));
    } catch (const std::exception &) {
    }
    if (found.title.trimmed().isEmpty() && found.body.trimmed().isEmpty())
        return std::nullopt;
    return found;
}

void Storage::setArticleDraft(const ArticleDraft &draft)
{
    if (draft.title.trimmed().isEmpty() && draft.body.trimmed().isEmpty()) {
        writeObject(kArticleDraft, Json::object());
        return;
    }
    writeObject(kArticleDraft, Json{{"user", draft.user.toStdString()},
                                    {"title", draft.title.toStdString()},
                                    {"body", draft.body.toStdString()},
                                    {"category", draft.categoryId}});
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
    // Clamped before narrowing to int: a stored 4294967295 gives 4, whereas narrowing first would
    // turn it into -1, which lies within the range and would pass.
    return int(std::clamp<qint64>(readInteger(kReadingTextStep), minReadingTextStep, maxReadingTextStep));
}

void Storage::setReadingTextStep(int step)
{
    // Clamped on the way in too, so a step of 9 is stored as "4".
    write(kReadingTextStep, QString::number(std::clamp(step, minReadingTextStep, maxReadingTextStep)));
}

bool Storage::reducedMotion()
{
    return readText(kReducedMotion, QString()) == QStringLiteral("true");
}

void Storage::setReducedMotion(bool reduced)
{
    write(kReducedMotion, reduced ? QStringLiteral("true") : QStringLiteral("false"));
}

qint64 Storage::lastNotifiedId()
{
    return readInteger(kLastNotified);
}

void Storage::setLastNotifiedId(qint64 id)
{
    write(kLastNotified, QString::number(id));
}

// Nothing stored, unparsable text and an exception from fromJson() all lead to the same default
// record.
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

// Takes effect for jobs requested afterwards. open() binds its read to the name of that moment, so
// set it before opening.
void Storage::setKeychainService(const QString &service)
{
    g_keychainService = service;
}
