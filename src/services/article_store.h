#pragma once

#include "models/article.h"
#include "models/term.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QThread;
class ArticleStoreWriter;

// The articles the reader has seen, kept for the next start and for reading
// without a connection: list records and opened bodies, the home list as
// last seen, the sections list, and the saved articles. One SQLite file (in
// WAL mode, so that a crash leaves the last committed state) under the
// app's data folder, its schema versioned by `user_version`.
//
// Reads are synchronous on the thread that opened the store; writes are
// queued, in order, to a worker thread with its own connection, each one a
// transaction. The saved articles are also held in memory, so that what the
// reader saves or removes shows at once.
//
// Bounded: past `Limits`, the least recently read articles go first; saved
// ones never.
//
// Never deleted: a file that SQLite reports as not a database or damaged
// is moved aside under a dated name (with its -wal and -shm) and a new store
// is made in its place, holding the saved articles that could still be read
// from it; any other failure to open (a lock held past the wait, a full
// disk, an I/O error, a newer schema) leaves the files as they are and the
// run goes on without the store.
//
// The body of a password-protected post is never written: its record is
// kept without it (and without the excerpt, which the site cuts from it).
class ArticleStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int schemaVersion = 3;

    struct Limits
    {
        int maxArticles = 500;
        qint64 maxBytes = 50 * 1024 * 1024;
        // How long a lock held by another connection is waited for.
        int lockWaitMs = 5000;
    };

    // What the last open() found.
    enum class Outcome {
        Opened,   // the store as it was (created, or brought up to date)
        SetAside, // the file was unreadable: moved aside, a new store in its place
        Unusable, // could not be opened this run; the files are left as they are
        Newer,    // written by a newer version; left for it
    };
    Q_ENUM(Outcome)

    struct SavedArticle
    {
        Article article;
        QDateTime savedAt;
    };

    // Opens (creating or migrating) the store at `path`, by default the file
    // under the app's data folder. On failure the app runs without it
    // (instance() stays null) and the reason is logged.
    static bool open(const QString &path, Limits limits);
    static bool open(const QString &path = {});
    // Waits for the queued writes, then closes.
    static void close();
    // The open store, or null.
    static ArticleStore *instance();
    static QString defaultPath();
    static Outcome lastOutcome();
    // Where the last open() moved an unreadable file; empty when it did not.
    static QString setAsidePath();

    // --- reads
    std::optional<Article> article(qint64 id) const;
    // A stored list ("home") in its order; articles no longer stored are left out.
    QList<Article> list(const QString &name) const;
    int listTotalPages(const QString &name) const;
    // Null when no sections list was ever stored.
    std::optional<QList<Term>> sections() const;
    // Newest saved first.
    const QList<SavedArticle> &saved() const { return m_saved; }
    bool isSaved(qint64 id) const;
    int articleCount() const;
    qint64 storedBytes() const;
    int version() const;

    // --- writes (queued)
    // Records as a list shows them; a stored record is replaced, keeping its
    // saved mark.
    void putArticles(const QList<Article> &articles);
    // A list as last seen, and its articles.
    void putList(const QString &name, const QList<Article> &articles, int totalPages);
    void putSections(const QList<Term> &sections);
    // An article the reader opened: its record (with the body) and the time.
    void markRead(const Article &article);
    void setSaved(const Article &article, bool saved);
    // Blocks until every write queued so far has been committed.
    void flush();

    // The record's own fields as stored, and back; nullopt for a row that
    // cannot be read (it is then treated as absent). What is stored of a
    // password-protected post has no body.
    static QByteArray encode(const Article &article);
    static std::optional<Article> decode(const QByteArray &record);
    // The article as the store keeps it: a protected post without its body.
    static Article storable(const Article &article);

signals:
    void savedChanged();

private:
    // Why the file could not be used: SQLite's primary result code (0 when
    // it gave none) and its text.
    struct Failure
    {
        int code = 0;
        QString text;
        bool newer = false;
    };

    ArticleStore(const QString &connection, Limits limits);
    ~ArticleStore() override;

    std::optional<Failure> prepare(const QString &path);
    std::optional<Failure> loadSaved();
    // Copies the saved articles that can be read from the file set aside.
    void recoverSaved(const QString &aside);
    void enqueue(std::function<void(ArticleStoreWriter &)> write);

    QString m_connection;
    Limits m_limits;
    QList<SavedArticle> m_saved;
    QThread *m_thread = nullptr;
    ArticleStoreWriter *m_writer = nullptr;
};
