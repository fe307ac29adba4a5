/*
 * Keeps articles, lists of them, sections and the reader's saved marks in one SQLite file. open()
 * brings the schema up to date, loads the saved articles into memory and, if the file is damaged,
 * renames it aside and starts anew. Reads run in the caller's thread on the store's connection;
 * writes are queued as functions to a writer object with its own thread and connection. A queued
 * write is one transaction, ending with the pruning of the least recently read unsaved articles.
 * Records are stored as JSON, without the body of a protected article. close() waits for the
 * queued writes.
 */
#include "services/article_store.h"

#include "utils/json.h"
#include "utils/log.h"
#include "utils/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QTimeZone>
#include <QVariant>

namespace {

// Null until open() has fully succeeded, and again after close().
ArticleStore *g_store = nullptr;
// Numbers the connections. Qt keeps connection names for the whole process, so every new store
// takes a fresh one, including the second store of a single open().
int g_openCount = 0;
// This and the path below describe the last open(); close() leaves both as they are, so they can
// still be asked for without a store.
ArticleStore::Outcome g_outcome = ArticleStore::Outcome::Unusable;
QString g_setAside;

// A record larger than this is not kept: no article of the site comes near
// it, and one such row would crowd out hundreds of others.
constexpr qsizetype kMaxRecordBytes = 4 * 1024 * 1024;

// SQLite's primary result codes for a file that is not a database, or one
// whose pages are damaged: the only failures for which a file is set aside.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// SQLite's extended codes carry the primary code in the low byte: 267 is 256 + 11, so the mask
// gives 11, a damaged file. An error without a number gives 0, which open() treats as no sign of
// damage, so the file is not moved.
int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : 0;
}

// Prepares, binds in order and executes one statement. A failure at either stage ends in the same
// branch below: it is logged, and copied to `error` if the caller passed one. On success `error`
// is left untouched.
bool run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, QSqlError *error = nullptr)
{
    QSqlQuery query(db);
    const bool done = [&] {
        if (!query.prepare(sql))
            return false;
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }();
    if (!done) {
        if (error)
            *error = query.lastError();
        qCWarning(lcStorage) << "article store:" << query.lastError().text();
    }
    return done;
}

// Version 3 keeps no body of a password-protected post: earlier versions
// kept the one the reader had opened with its password. The bytes it held
// are overwritten, not only let go.
bool scrubProtectedBodies(QSqlDatabase &db, QSqlError *error)
{
    run(db, QStringLiteral("PRAGMA secure_delete = ON"));
    // The rewritten records are collected first and written after the query has ended, so that no
    // row changes under the cursor that is reading the table.
    QList<std::pair<qint64, QByteArray>> scrubbed;
    {
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        if (!rows.exec(QStringLiteral("SELECT id, record FROM articles"))) {
            *error = rows.lastError();
            return false;
        }
        while (rows.next()) {
            // A record that cannot be decoded is passed over, not treated as a failure of the
            // migration. encode() is what removes the body and the excerpt here, since it stores
            // only what storable() leaves.
            const std::optional<Article> article = ArticleStore::decode(rows.value(1).toByteArray());
            if (article && article->contentProtected && (!article->content.isEmpty() || !article->excerpt.isEmpty()))
                scrubbed.append({rows.value(0).toLongLong(), ArticleStore::encode(*article)});
        }
        // next() also returns false when reading fails midway, so the error is looked at before
        // the rows collected are taken for all of them.
        if (rows.lastError().isValid()) {
            *error = rows.lastError();
            return false;
        }
    }
    for (const auto &[id, record] : std::as_const(scrubbed))
        if (!run(db, QStringLiteral("UPDATE articles SET record = ?, bytes = ? WHERE id = ?"),
                 {record, record.size(), id}, error))
            return false;
    run(db, QStringLiteral("PRAGMA secure_delete = OFF"));
    return true;
}

// Each step takes the schema from the version before it to its own number;
// a store is brought up to date one step at a time, each in a transaction.
// Version 1 kept the articles, the lists and the sections; version 2 added
// the saved mark and the index by reading time the bound walks; version 3
// took the protected bodies out.
struct Migration
{
    QStringList statements;
    // Work that SQL alone cannot do, run after the statements in the same transaction; null if the
    // step has none. Returning false undoes the whole step.
    bool (*then)(QSqlDatabase &, QSqlError *) = nullptr;
};

// The position in the list is the version a step starts from: at(0) takes a new file to version 1,
// at(2) takes version 2 to version 3. A file already past a step does not run it again, so a
// schema change belongs at the end as a new step, with schemaVersion raised to match.
const QList<Migration> &migrations()
{
    static const QList<Migration> steps{
        {{
            QStringLiteral("CREATE TABLE articles (id INTEGER PRIMARY KEY, record BLOB NOT NULL,"
                           " bytes INTEGER NOT NULL, read_at INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE lists (name TEXT PRIMARY KEY, ids TEXT NOT NULL,"
                           " total_pages INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE sections (position INTEGER PRIMARY KEY, id INTEGER NOT NULL,"
                           " name TEXT NOT NULL, taxonomy TEXT NOT NULL, count INTEGER NOT NULL)"),
        }},
        {{
            QStringLiteral("ALTER TABLE articles ADD COLUMN saved_at INTEGER"),
            QStringLiteral("CREATE INDEX articles_by_read ON articles (read_at)"),
            QStringLiteral("CREATE INDEX articles_saved ON articles (saved_at) WHERE saved_at IS NOT NULL"),
        }},
        {{}, scrubProtectedBodies},
    };
    return steps;
}

// The file and its -wal and -shm renamed under one dated name beside them,
// all or none (a -wal left behind would be read into the new store). The
// name set aside, or empty.
QString setAside(const QString &file)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = file + QStringLiteral(".unreadable-") + stamp;
    // A second file set aside within the same second gets "-2" at the end, the next "-3". The -wal
    // name is tested too, because it will be derived from the same name.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal")); ++n)
        aside = file + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    QStringList moved;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        // The main file has to be there, but its companions may not exist, for example after the
        // last connection closed normally.
        if (!suffix.isEmpty() && !QFileInfo::exists(file + suffix))
            continue;
        if (!QFile::rename(file + suffix, aside + suffix)) {
            qCWarning(lcStorage) << "article store: cannot move aside" << file + suffix;
            // Undoes the renames already made, so that the database is not parted from its -wal,
            // which may hold committed changes the main file lacks.
            for (const QString &back : std::as_const(moved))
                QFile::rename(aside + back, file + back);
            return {};
        }
        moved.append(suffix);
    }
    return aside;
}

// The ids joined in list order, so articles 7, 3 and 9 become "7,3,9"; list() splits the text
// again. The ids column is NOT NULL, which is why the empty case needs a text of its own.
QString idsText(const QList<Article> &articles)
{
    QStringList ids;
    for (const Article &article : articles)
        ids.append(QString::number(article.id));
    // Never a null text: an empty list is stored as such.
    return ids.isEmpty() ? QStringLiteral("") : ids.join(u',');
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// The worker's side: its own connection, one transaction per write, and
// the bound kept after each.
class ArticleStoreWriter : public QObject
{
public:
    // Opens nothing yet: a Qt SQL connection may be used only in the thread that made it, and the
    // object is built before it moves to the worker thread. openConnection() therefore has to run
    // there, ahead of the first write.
    ArticleStoreWriter(QString path, QString connection, ArticleStore::Limits limits)
        : m_path(std::move(path))
        , m_connection(std::move(connection))
        , m_limits(limits)
    {
    }

    // Queued by ArticleStore::open() right after the thread starts, and so ahead of any write. If
    // the file cannot be opened the connection stays closed, and write() then drops every job it
    // is given.
    void openConnection()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_limits.lockWaitMs));
        if (!db.open())
            qCWarning(lcStorage) << "article store: the writer cannot open the file:" << db.lastError().text();
        // The setting belongs to a connection, not to the file, so the writer sets it again
        // although prepare() has done so for the store's own.
        run(db, QStringLiteral("PRAGMA synchronous = NORMAL"));
    }

    // Has to run in the worker thread, like openConnection(). The inner block ends the local
    // handle before removeDatabase(), which Qt wants called only when no handle to the connection
    // is left.
    void closeConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }

    // Runs a job as one transaction. The job reports nothing itself: its exec() calls set
    // m_failed, and that decides between commit and rollback. Pruning takes place before the
    // commit, so readers do not see the store above its bound in between, and a failed deletion
    // undoes the job as well.
    void write(const std::function<void(ArticleStoreWriter &)> &job)
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (!db.isOpen())
            return;
        m_failed = false;
        db.transaction();
        job(*this);
        if (!m_failed)
            prune();
        if (m_failed)
            db.rollback();
        else
            db.commit();
    }

    // One statement of the running write; a failure rolls the whole write back.
    void exec(const QString &sql, const QVariantList &values = {})
    {
        // After the first failure the remaining statements of the job are skipped, since the write
        // will be rolled back anyway.
        if (m_failed)
            return;
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (!run(db, sql, values))
            m_failed = true;
    }

    // Reading times, strictly increasing, so that the order of "least
    // recently read" holds even within one millisecond.
    qint64 tick()
    {
        // With the last value at 1000 and the clock still at 1000 this gives 1001, then 1002; once
        // the clock reads 2000 it gives 2000. If the system clock is set back, the values go on
        // rising by one.
        m_clock = std::max(nowMs(), m_clock + 1);
        return m_clock;
    }

    // Adds a record or replaces the one with the same id, and counts as a use of the article,
    // since read_at moves forward in both cases. To be called within a job of write().
    void putArticle(const Article &article)
    {
        const QByteArray record = ArticleStore::encode(article);
        // Not a failure: the rest of the write goes on, and an earlier record of the same article
        // stays in place.
        if (record.size() > kMaxRecordBytes) {
            qCInfo(lcStorage) << "article store: record too large, not kept:" << article.id;
            return;
        }
        // An upsert, not INSERT OR REPLACE: replacing would delete the old row and with it
        // saved_at, and a saved article would lose its mark as soon as a list containing it was
        // stored. max() keeps a later reading time already in the row, as after the system clock
        // was set back.
        exec(QStringLiteral("INSERT INTO articles (id, record, bytes, read_at) VALUES (?, ?, ?, ?)"
                            " ON CONFLICT (id) DO UPDATE SET record = excluded.record,"
                            " bytes = excluded.bytes, read_at = max(read_at, excluded.read_at)"),
             {article.id, record, record.size(), tick()});
    }

private:
    // Brings the store back within both limits by deleting unsaved articles, least recently read
    // first. With a limit of 3 articles, and 5 stored of which 1 is saved, the two oldest unsaved
    // ones go. Saved articles count towards the totals but are not deleted, so they alone can keep
    // the store above the limits.
    void prune()
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery totals(db);
        if (!totals.exec(QStringLiteral("SELECT count(*), total(bytes) FROM articles")) || !totals.next())
            return;
        qint64 count = totals.value(0).toLongLong();
        // The sum comes from the bytes column, so the records themselves need not be read. total()
        // gives 0 for an empty table, where sum() would give NULL.
        qint64 bytes = totals.value(1).toLongLong();
        if (count <= m_limits.maxArticles && bytes <= m_limits.maxBytes)
            return;
        QSqlQuery oldest(db);
        oldest.setForwardOnly(true);
        if (!oldest.exec(QStringLiteral("SELECT id, bytes FROM articles WHERE saved_at IS NULL ORDER BY read_at")))
            return;
        QVariantList gone;
        // Goes on while either limit is exceeded, and ends early if no unsaved article is left.
        // The ids are only noted here and deleted once the cursor is closed.
        while ((count > m_limits.maxArticles || bytes > m_limits.maxBytes) && oldest.next()) {
            gone.append(oldest.value(0));
            --count;
            bytes -= oldest.value(1).toLongLong();
        }
        oldest.finish();
        for (const QVariant &id : std::as_const(gone))
            exec(QStringLiteral("DELETE FROM articles WHERE id = ?"), {id});
    }

    QString m_path;
    QString m_connection;
    ArticleStore::Limits m_limits;
    // Starts at 0 with every writer, so the first tick is the plain clock time.
    qint64 m_clock = 0;
    // Belongs to the running write; write() clears it before each job.
    bool m_failed = false;
};

// ------------------------------------------------------------------ store

ArticleStore::ArticleStore(const QString &connection, Limits limits)
    : m_connection(connection)
    , m_limits(limits)
{
}

// Closes both connections, each in its own thread. A store whose prepare() failed has no thread
// yet, and then only its own connection goes.
ArticleStore::~ArticleStore()
{
    if (m_thread) {
        // The order matters: first the queued writes finish, then the worker closes its
        // connection, then its event loop ends. The writer is deleted after wait(), when its
        // thread can no longer be running any of its code.
        flush();
        QMetaObject::invokeMethod(
            m_writer, [writer = m_writer] { writer->closeConnection(); }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_writer;
        delete m_thread;
    }
    {
        // As with the writer, the handle has to be gone before the connection is removed, hence
        // the block.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString ArticleStore::defaultPath()
{
    // The machine's own copy (%LOCALAPPDATA% on Windows, not the roaming
    // profile); the same folder as AppDataLocation elsewhere.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("articles.sqlite"));
}

bool ArticleStore::open(const QString &path)
{
    return open(path, Limits());
}

// Replaces any open store. Returns true with a usable store, which may be a new one made after a
// damaged file was moved away; lastOutcome() tells the two apart. Returns false with instance()
// null.
bool ArticleStore::open(const QString &path, Limits limits)
{
    close();
    // Set before anything can fail, so that the early returns below need not set it; only the
    // "newer" one gives another outcome.
    g_outcome = Outcome::Unusable;
    g_setAside.clear();
    const QString file = path.isEmpty() ? defaultPath() : path;
    // The reader's alone from the first byte: SQLite gives the -wal and -shm
    // it makes the mode of the file.
    PrivateFiles::makeFolder(QFileInfo(file).absolutePath());
    // Made before SQLite opens it, so that SQLite finds the file there and does not create one
    // with a mode of its own. The loop below covers companions left by an earlier run.
    PrivateFiles::makeFile(file);
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        PrivateFiles::restrict(file + suffix);

    const auto connection = [] { return QStringLiteral("kivora-articles-%1").arg(++g_openCount); };
    auto *store = new ArticleStore(connection(), limits);
    std::optional<Failure> failure = store->prepare(file);
    Outcome outcome = Outcome::Opened;
    if (failure) {
        // Deleting the store closes its connection before the file is renamed; Windows would
        // refuse to rename a file still held open.
        delete store;
        store = nullptr;
        if (failure->newer) {
            g_outcome = Outcome::Newer;
            return false;
        }
        if (failure->code != kSqliteNotADatabase && failure->code != kSqliteCorrupt) {
            // A lock, a full disk, an I/O error: the file may be whole, and
            // the next run may open it.
            qCWarning(lcStorage) << "article store not used this run, its files left as they are:" << failure->text;
            return false;
        }
        const QString aside = setAside(file);
        if (aside.isEmpty()) {
            qCWarning(lcStorage) << "article store unreadable and not movable; not used this run:" << failure->text;
            return false;
        }
        qCWarning(lcStorage) << "article store unreadable (" << failure->text << "); moved aside to" << aside;
        // The old file has been renamed, so its place is empty and the new one must be made the
        // same way before SQLite opens it.
        PrivateFiles::makeFile(file);
        store = new ArticleStore(connection(), limits);
        if (const std::optional<Failure> again = store->prepare(file)) {
            qCWarning(lcStorage) << "article store cannot be made anew; not used this run:" << again->text;
            delete store;
            return false;
        }
        // Done before the writer exists, so nothing else is writing to the new file.
        store->recoverSaved(aside);
        outcome = Outcome::SetAside;
        g_setAside = aside;
    }
    store->m_thread = new QThread;
    store->m_thread->setObjectName(QStringLiteral("article store"));
    store->m_writer = new ArticleStoreWriter(file, store->m_connection + QStringLiteral("-writer"), limits);
    // Possible only because the writer has no parent: Qt does not move an object whose parent
    // stays in another thread.
    store->m_writer->moveToThread(store->m_thread);
    store->m_thread->start();
    // Queued as the first event for the writer. Its events run in the order they were posted, so
    // every write queued later finds the connection opened or known to have failed.
    QMetaObject::invokeMethod(
        store->m_writer, [writer = store->m_writer] { writer->openConnection(); }, Qt::QueuedConnection);
    g_store = store;
    g_outcome = outcome;
    return true;
}

// Opens the store's own connection, migrates the schema and loads the saved articles. Empty on
// success; otherwise the failure, whose code open() uses to decide whether the file may be moved
// aside.
std::optional<ArticleStore::Failure> ArticleStore::prepare(const QString &path)
{
    const auto failed = [](const QSqlError &error) { return Failure{primaryCode(error), error.text()}; };
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_limits.lockWaitMs));
    if (!db.open())
        return failed(db.lastError());
    // A crash leaves the last committed transaction and nothing half
    // written; readers and the writer do not block each other.
    {
        QSqlQuery mode(db);
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !mode.next())
            return failed(mode.lastError());
    }
    run(db, QStringLiteral("PRAGMA synchronous = NORMAL"));
    // The schema, read now: a damaged one shows here, not in a later read.
    {
        QSqlQuery schema(db);
        if (!schema.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !schema.next())
            return failed(schema.lastError());
    }
    // A new file has user_version 0 and so runs every step; one at version 2 runs only the last.
    int from = 0;
    {
        QSqlQuery version(db);
        if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
            return failed(version.lastError());
        from = version.value(0).toInt();
    }
    if (from > schemaVersion) {
        // Written by a newer program: left as it is for that program.
        qCWarning(lcStorage) << "article store written by a newer version" << from << "; not used";
        return Failure{0, QStringLiteral("newer"), true};
    }
    for (int step = from; step < schemaVersion; ++step) {
        if (!db.transaction())
            return failed(db.lastError());
        const Migration &migration = migrations().at(step);
        QSqlError error;
        // Each part runs only while `ok` holds, so `error` keeps the first failure.
        bool ok = true;
        for (const QString &sql : migration.statements)
            ok = ok && run(db, sql, {}, &error);
        ok = ok && (!migration.then || migration.then(db, &error));
        ok = ok && run(db, QStringLiteral("PRAGMA user_version = %1").arg(step + 1), {}, &error);
        if (ok && !db.commit()) {
            ok = false;
            error = db.lastError();
        }
        if (!ok) {
            db.rollback();
            return failed(error);
        }
        qCInfo(lcStorage) << "article store at version" << step + 1;
    }
    return loadSaved();
}

// Carries the saved articles of a damaged file into the new, empty store. Other articles, the
// lists and the sections are not carried over. As much as can be read is taken, and a file that
// cannot be read at all leaves the new store empty.
void ArticleStore::recoverSaved(const QString &aside)
{
    const QString name = m_connection + QStringLiteral("-aside");
    // Keyed by article id, because the two queries below mostly return the same rows; each article
    // is kept once, with its saving time.
    QHash<qint64, std::pair<Article, qint64>> found;
    {
        QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        old.setDatabaseName(aside);
        // Read only, so that the copy set aside stays as it was found.
        old.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
        if (old.open()) {
            // By the index of saved rows, then past it (the index itself may
            // be what is damaged): every row read before a damaged page.
            for (const QString &sql :
                 {QStringLiteral("SELECT record, saved_at FROM articles WHERE saved_at IS NOT NULL"),
                  QStringLiteral("SELECT record, saved_at FROM articles NOT INDEXED WHERE saved_at IS NOT NULL")}) {
                QSqlQuery rows(old);
                rows.setForwardOnly(true);
                // A query that cannot start, for example for want of the saved_at column in a
                // version 1 file, leaves the turn to the next one.
                if (!rows.exec(sql))
                    continue;
                while (rows.next())
                    if (std::optional<Article> article = decode(rows.value(0).toByteArray()))
                        found.insert(article->id, {*article, rows.value(1).toLongLong()});
            }
            old.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (found.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.transaction();
    for (const auto &[article, savedAt] : std::as_const(found)) {
        // Encoded afresh, not copied, so a protected body still in an older file does not reach
        // the new one.
        const QByteArray record = encode(article);
        // The reading time is not read from the old file, so the saving time stands in for it.
        run(db,
            QStringLiteral("INSERT OR REPLACE INTO articles (id, record, bytes, read_at, saved_at)"
                           " VALUES (?, ?, ?, ?, ?)"),
            {article.id, record, record.size(), savedAt, savedAt});
    }
    db.commit();
    // prepare() had loaded an empty list. Reading it again also brings the entries into order,
    // newest first, which the hash does not keep.
    loadSaved();
    qCInfo(lcStorage) << "article store: saved articles recovered:" << m_saved.size();
}

// Waits until the queued writes are done, through the destructor. Does nothing more when no store
// is open.
void ArticleStore::close()
{
    delete g_store;
    g_store = nullptr;
}

// Null when no store is open, so callers have to check it.
ArticleStore *ArticleStore::instance()
{
    return g_store;
}

// The schema version in the file, or -1 if it cannot be read.
int ArticleStore::version() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

ArticleStore::Outcome ArticleStore::lastOutcome()
{
    return g_outcome;
}

QString ArticleStore::setAsidePath()
{
    return g_setAside;
}

// Fills m_saved from the file, most recently saved first, the order setSaved() keeps by
// prepending. A record that cannot be decoded is skipped; a failed query empties the list and is
// returned.
std::optional<ArticleStore::Failure> ArticleStore::loadSaved()
{
    m_saved.clear();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT record, saved_at FROM articles WHERE saved_at IS NOT NULL"
                                  " ORDER BY saved_at DESC"))) {
        while (query.next())
            if (std::optional<Article> article = decode(query.value(0).toByteArray()))
                m_saved.append({*article, QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC)});
    }
    // Covers both a query that did not start and one that broke off while reading, where next()
    // merely returned false.
    if (query.lastError().isValid()) {
        m_saved.clear();
        return Failure{primaryCode(query.lastError()), query.lastError().text()};
    }
    return std::nullopt;
}

// The stored row comes first. The list in memory helps when the row is not there yet, because
// setSaved() changes that list at once while its write waits in the queue.
std::optional<Article> ArticleStore::article(qint64 id) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT record FROM articles WHERE id = ?"));
    query.addBindValue(id);
    if (query.exec() && query.next())
        return decode(query.value(0).toByteArray());
    // Saved a moment ago, its write still on its way.
    for (const SavedArticle &saved : m_saved)
        if (saved.article.id == id)
            return saved.article;
    return std::nullopt;
}

// The articles of a list in their stored order. Articles no longer stored, or not readable, are
// left out, so the result can be shorter than the list was. An unknown name and a stored empty
// list both give an empty result.
QList<Article> ArticleStore::list(const QString &name) const
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery ids(db);
    ids.prepare(QStringLiteral("SELECT ids FROM lists WHERE name = ?"));
    ids.addBindValue(name);
    if (!ids.exec() || !ids.next())
        return {};
    const QStringList order = ids.value(0).toString().split(u',', Qt::SkipEmptyParts);
    ids.finish();
    QHash<qint64, Article> found;
    QSqlQuery records(db);
    records.setForwardOnly(true);
    // The ids are the store's own numbers; read in one query.
    QStringList numbers;
    // Only text that reads as a number goes on, and it is written out again from the number, so
    // the query built below contains nothing but digits, signs and commas.
    for (const QString &id : order) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        if (ok)
            numbers.append(QString::number(value));
    }
    if (numbers.isEmpty())
        return {};
    if (!records.exec(QStringLiteral("SELECT record FROM articles WHERE id IN (%1)").arg(numbers.join(u','))))
        return {};
    // IN does not return rows in the order of its list, so they are gathered by id and then picked
    // in list order: for "7,3,9" with article 3 pruned, the result is 7, 9.
    while (records.next())
        if (std::optional<Article> article = decode(records.value(0).toByteArray()))
            found.insert(article->id, *article);
    QList<Article> result;
    for (const QString &id : numbers)
        if (const auto it = found.constFind(id.toLongLong()); it != found.cend())
            result.append(*it);
    return result;
}

// At least 1, also for an unknown list or a failed query.
int ArticleStore::listTotalPages(const QString &name) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT total_pages FROM lists WHERE name = ?"));
    query.addBindValue(name);
    if (query.exec() && query.next())
        return std::max(1, query.value(0).toInt());
    return 1;
}

// Without a value when nothing is stored as well as when the query fails, so an empty list that
// was stored looks the same as none.
std::optional<QList<Term>> ArticleStore::sections() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id, name, taxonomy, count FROM sections ORDER BY position")))
        return std::nullopt;
    QList<Term> terms;
    while (query.next()) {
        Term term;
        term.id = query.value(0).toLongLong();
        term.name = query.value(1).toString();
        term.taxonomy = query.value(2).toString();
        term.count = query.value(3).toLongLong();
        terms.append(term);
    }
    if (terms.isEmpty())
        return std::nullopt;
    return terms;
}

// Answers from memory, without a query, and so reflects a setSaved() whose write has not run yet.
bool ArticleStore::isSaved(qint64 id) const
{
    return std::any_of(m_saved.cbegin(), m_saved.cend(),
                       [id](const SavedArticle &saved) { return saved.article.id == id; });
}

// Counts committed rows; writes still queued are included only after flush(). The same holds for
// storedBytes().
int ArticleStore::articleCount() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(QStringLiteral("SELECT count(*) FROM articles")) && query.next())
        return query.value(0).toInt();
    return 0;
}

// The sum of the record sizes that pruning works with, not the size of the file, which also holds
// the indexes and free pages.
qint64 ArticleStore::storedBytes() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(QStringLiteral("SELECT total(bytes) FROM articles")) && query.next())
        return query.value(0).toLongLong();
    return 0;
}

// Hands a write to the worker and returns at once. Writes run one after another in the order
// given. The function runs later in another thread, so it must hold copies of what it needs, not
// references to the caller's variables.
void ArticleStore::enqueue(std::function<void(ArticleStoreWriter &)> write)
{
    QMetaObject::invokeMethod(
        m_writer, [writer = m_writer, write = std::move(write)] { writer->write(write); }, Qt::QueuedConnection);
}

void ArticleStore::putArticles(const QList<Article> &articles)
{
    if (articles.isEmpty())
        return;
    enqueue([articles](ArticleStoreWriter &writer) {
        for (const Article &article : articles)
            writer.putArticle(article);
    });
}

// Stores the articles and the list naming them in one transaction and replaces an earlier list of
// that name. An article too large to store still has its id in the list; list() passes over it.
void ArticleStore::putList(const QString &name, const QList<Article> &articles, int totalPages)
{
    enqueue([name, articles, totalPages](ArticleStoreWriter &writer) {
        for (const Article &article : articles)
            writer.putArticle(article);
        writer.exec(QStringLiteral("INSERT OR REPLACE INTO lists (name, ids, total_pages) VALUES (?, ?, ?)"),
                    {name, idsText(articles), totalPages});
    });
}

void ArticleStore::putSections(const QList<Term> &sections)
{
    // Clearing and refilling share one transaction, so a reader sees the old sections or the new
    // ones, not a part. The position column keeps the order given.
    enqueue([sections](ArticleStoreWriter &writer) {
        writer.exec(QStringLiteral("DELETE FROM sections"));
        for (qsizetype i = 0; i < sections.size(); ++i) {
            const Term &term = sections.at(i);
            writer.exec(QStringLiteral("INSERT INTO sections (position, id, name, taxonomy, count)"
                                       " VALUES (?, ?, ?, ?, ?)"),
                        {qint64(i), term.id, term.name, term.taxonomy, term.count});
        }
    });
}

// Stores the newest record of an article and makes it the most recently read one, the last that
// pruning would reach.
void ArticleStore::markRead(const Article &article)
{
    if (!article.isValid())
        return;
    // A saved copy follows the newer record.
    for (SavedArticle &saved : m_saved)
        if (saved.article.id == article.id)
            saved.article = storable(article);
    enqueue([article](ArticleStoreWriter &writer) {
        writer.putArticle(article);
        // putArticle() already moves read_at, but writes nothing for a record above the size
        // limit; this still moves the row stored earlier.
        writer.exec(QStringLiteral("UPDATE articles SET read_at = ? WHERE id = ?"), {writer.tick(), article.id});
    });
}

// Changes the list in memory first and the file later, so isSaved() is right as soon as this
// returns. Asking for the state the article already has does nothing and emits no signal.
void ArticleStore::setSaved(const Article &article, bool saved)
{
    if (!article.isValid() || saved == isSaved(article.id))
        return;
    // Taken once and used for both the list and the row, so the order stays the same when the list
    // is next loaded from the file.
    const QDateTime at = QDateTime::currentDateTimeUtc();
    if (saved)
        m_saved.prepend({storable(article), at});
    else
        m_saved.removeIf([&](const SavedArticle &entry) { return entry.article.id == article.id; });
    emit savedChanged();
    enqueue([article, saved, at](ArticleStoreWriter &writer) {
        if (saved) {
            writer.putArticle(article);
            writer.exec(QStringLiteral("UPDATE articles SET saved_at = ? WHERE id = ?"),
                        {at.toMSecsSinceEpoch(), article.id});
        } else {
            // The row itself stays, but from now on pruning may delete it, and does so within this
            // same write if the store is over its limits.
            writer.exec(QStringLiteral("UPDATE articles SET saved_at = NULL WHERE id = ?"), {article.id});
        }
    });
}

// Returns once every write queued before it has run: the empty call takes its place behind them,
// and the caller waits for it. It must not be called in the writer's own thread, which would then
// wait for itself.
void ArticleStore::flush()
{
    if (m_writer)
        QMetaObject::invokeMethod(
            m_writer, [] {}, Qt::BlockingQueuedConnection);
}

// ------------------------------------------------------------------ records

namespace {

// No value is written as JSON null, so the key is present in either case.
Json optionalText(const std::optional<QString> &value)
{
    return value ? JsonRead::fromQString(*value) : Json();
}

std::optional<QString> readOptional(const Json &object, const char *key)
{
    if (const Json *value = JsonRead::entry(object, key))
        return JsonRead::textForm(*value);
    return std::nullopt;
}

// An empty list if the entry is missing or is not an array.
QList<qint64> readIds(const Json &object, const char *key)
{
    QList<qint64> ids;
    if (const Json *list = JsonRead::entry(object, key); list && list->is_array())
        for (const Json &id : *list)
            ids.append(JsonRead::integerValue(id, key));
    return ids;
}

} // namespace

// The copy that may be stored: the article itself, or for a protected one the same without body
// and excerpt. encode() uses it for the file, markRead() and setSaved() for the list in memory, so
// that both hold the same.
Article ArticleStore::storable(const Article &article)
{
    if (!article.contentProtected)
        return article;
    // The body opened with the password stays in memory only; the excerpt
    // the site cuts from it goes with it.
    Article kept = article;
    kept.content.clear();
    kept.excerpt.clear();
    return kept;
}

// Turns an article into the JSON bytes of a record. It starts from storable(), so a caller cannot
// store a protected body by passing the full article. The keys must match those decode() reads.
QByteArray ArticleStore::encode(const Article &given)
{
    const Article article = storable(given);
    Json json = Json::object();
    json["id"] = article.id;
    json["title"] = JsonRead::fromQString(article.title);
    json["excerpt"] = JsonRead::fromQString(article.excerpt);
    json["content"] = JsonRead::fromQString(article.content);
    json["protected"] = article.contentProtected;
    // Milliseconds since the epoch. decode() returns the same moment in UTC, so the original time
    // zone is not kept.
    json["date"] = article.date.toMSecsSinceEpoch();
    json["link"] = JsonRead::fromQString(article.link);
    json["lead"] = optionalText(article.leadImageUrl);
    json["card"] = optionalText(article.cardImageUrl);
    // Made an array before filling, here and below, because an untouched entry would be stored as
    // null when there are no items.
    json["categories"] = Json::array();
    for (qint64 id : article.categoryIds)
        json["categories"].push_back(id);
    json["tagIds"] = Json::array();
    for (qint64 id : article.tagIds)
        json["tagIds"].push_back(id);
    json["terms"] = Json::array();
    for (const Term &term : article.terms)
        json["terms"].push_back({{"id", term.id},
                                 {"name", term.name.toStdString()},
                                 {"taxonomy", term.taxonomy.toStdString()},
                                 {"count", term.count}});
    json["author"] = JsonRead::fromQString(article.authorName);
    json["authorId"] = article.authorId;
    json["commentsOpen"] = article.commentsOpen;
    json["views"] = article.views;
    json["shares"] = article.shares;
    json["reactions"] = Json::object();
    for (auto it = article.reactions.cbegin(); it != article.reactions.cend(); ++it)
        json["reactions"][it.key().toStdString()] = it.value();
    json["source"] = optionalText(article.sourceUrl);
    json["sourceName"] = optionalText(article.sourceName);
    return JsonRead::serialize(json);
}

// The reverse of encode(). Gives no value for bytes that do not parse, are not an object or have
// no valid id; callers then skip the record, so one bad row does not spoil a whole list.
std::optional<Article> ArticleStore::decode(const QByteArray &record)
{
    try {
        const Json json = JsonRead::parse(record);
        if (!json.is_object())
            return std::nullopt;
        Article article;
        article.id = JsonRead::integer(json, "id");
        // The same rule as for writing: what was stored can be read back.
        if (!article.isValid())
            return std::nullopt;
        article.title = JsonRead::text(json, "title");
        article.excerpt = JsonRead::text(json, "excerpt");
        article.content = JsonRead::text(json, "content");
        // Taken over only if it is a boolean; otherwise the article keeps its default.
        // commentsOpen below is read the same way.
        if (const Json *locked = JsonRead::entry(json, "protected"); locked && locked->is_boolean())
            article.contentProtected = locked->get<bool>();
        article.date = QDateTime::fromMSecsSinceEpoch(JsonRead::integer(json, "date"), Qt::UTC);
        article.link = JsonRead::text(json, "link");
        article.leadImageUrl = readOptional(json, "lead");
        article.cardImageUrl = readOptional(json, "card");
        article.categoryIds = readIds(json, "categories");
        article.tagIds = readIds(json, "tagIds");
        if (const Json *terms = JsonRead::entry(json, "terms"); terms && terms->is_array()) {
            for (const Json &entry : *terms) {
                Term term;
                term.id = JsonRead::integer(entry, "id");
                term.name = JsonRead::text(entry, "name");
                // A term without a taxonomy is read as a category.
                term.taxonomy = JsonRead::text(entry, "taxonomy", QStringLiteral("category"));
                term.count = JsonRead::integer(entry, "count");
                article.terms.append(term);
            }
        }
        article.authorName = JsonRead::text(json, "author");
        article.authorId = JsonRead::integer(json, "authorId");
        if (const Json *open = JsonRead::entry(json, "commentsOpen"); open && open->is_boolean())
            article.commentsOpen = open->get<bool>();
        article.views = JsonRead::integer(json, "views");
        article.shares = JsonRead::integer(json, "shares");
        if (const Json *reactions = JsonRead::entry(json, "reactions"); reactions && reactions->is_object())
            for (const auto &[kind, count] : reactions->items())
                article.reactions.insert(QString::fromStdString(kind), JsonRead::integerValue(count, "reactions"));
        article.sourceUrl = readOptional(json, "source");
        article.sourceName = readOptional(json, "sourceName");
        // Any exception thrown while reading the entries is caught below and costs the whole
        // record: a partly filled article is not returned.
        return article;
    } catch (const std::exception &) {
        qCInfo(lcStorage) << "stored article unreadable, ignored";
        return std::nullopt;
    }
}
