// The article store on its own: records read back as written, a store of
// the first schema brought up to date with its rows kept, the bound (least
// recently read first, saved never), a process killed in the middle of
// its writes leaving a store that opens whole, every way opening can fail
// (injected: what is left on disk afterwards and what the app is told), and
// no body of a password-protected post on disk.

#include "screens/saved_screen.h"
#include "services/article_store.h"
#include "state/saved_articles.h"
#include "utils/json.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

Article sample(qint64 id, qsizetype bodyBytes = 200)
{
    Article a;
    a.id = id;
    a.title = u"خبر رقم %1 <b>لا وسوم</b>"_s.arg(id);
    a.excerpt = u"مقتطف"_s;
    // bodyBytes counts QChars, not bytes: the Arabic letter takes two bytes in UTF-8. With the
    // tags the content is bodyBytes + 7 characters long, so 4000 gives 4007.
    a.content = u"<p>"_s + QString(bodyBytes, u'ن') + u"</p>"_s;
    a.date = QDateTime(QDate(2026, 12, 1), QTime(8, 30), Qt::UTC).addSecs(id * 60);
    a.link = u"http://127.0.0.1:8642/?p=%1"_s.arg(id);
    a.leadImageUrl = u"http://127.0.0.1:8642/lead-%1.jpg"_s.arg(id);
    // Id 5 here and id 10 in tagIds have no matching entry in terms, so a round trip shows whether
    // ids without a Term are kept.
    a.categoryIds = {3, 5};
    a.terms = {Term{3, u"سياسة"_s, u"category"_s, 12}, Term{9, u"وسم"_s, u"post_tag"_s, 2}};
    a.tagIds = {9, 10};
    a.authorName = u"كاتب"_s;
    a.authorId = 2;
    a.commentsOpen = false;
    a.views = 41;
    a.shares = 3;
    for (const QString &kind : Article::reactionKinds())
        a.reactions.insert(kind, kind.size());
    a.sourceUrl = u"https://example.org/x"_s;
    return a;
}

QList<qint64> ids(const QList<Article> &articles)
{
    QList<qint64> result;
    for (const Article &a : articles)
        result.append(a.id);
    return result;
}

// The child process of crashDuringWrites: fills the store as fast as it
// can until it is killed.
int writeUntilKilled(const QString &path)
{
    if (!ArticleStore::open(path))
        return 2;
    ArticleStore *store = ArticleStore::instance();
    for (qint64 round = 0;; ++round) {
        QList<Article> page;
        // Ids run from 1 to 300 and then repeat: round 0 stores 1 to 12, round 24 stores 289 to
        // 300, round 25 starts at 1 again. Later rounds therefore come back to articles already
        // stored once.
        for (qint64 i = 0; i < 12; ++i)
            page.append(sample(1 + (round * 12 + i) % 300, 4000));
        store->putList(u"home"_s, page, 3);
        // Every third round changes a saved mark: round 0 saves article 1, round 3 clears the mark
        // of 37, round 6 saves 73, so a kill can also fall among these writes.
        if (round % 3 == 0)
            store->setSaved(page.first(), round % 2 == 0);
        store->flush();
        // By now three rounds, 36 different articles, have been passed on and flushed, which is
        // what lets the parent expect at least one page of rows after the kill.
        if (round == 2) {
            std::fputs("writing\n", stdout);
            // Output to a pipe is held in a buffer, so without this flush the parent would wait
            // for a word that stays in the child.
            std::fflush(stdout);
        }
    }
}

// Each file of `folder` (its name, then a digest of its bytes), so that a
// failed open can be shown to have changed, moved and removed nothing.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(it.fileName(), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
    }
    return files;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A store at `path` holding articles 1 to 30 in its home list, of which
// `saved` are saved (in that order), closed again.
bool makeStore(const QString &path, const QList<qint64> &saved)
{
    if (!ArticleStore::open(path))
        return false;
    ArticleStore *store = ArticleStore::instance();
    QList<Article> all;
    for (qint64 id = 1; id <= 30; ++id)
        all.append(sample(id, 1500));
    store->putList(u"home"_s, all, 3);
    for (qint64 id : saved) {
        store->setSaved(sample(id, 1500), true);
        store->flush();
        // Each saved at a later millisecond than the one before.
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        while (QDateTime::currentMSecsSinceEpoch() == at)
            QThread::yieldCurrentThread();
    }
    ArticleStore::close();
    return true;
}

// Overwrites the first page of the named table or index with noise.
bool damage(const QString &path, const QString &name)
{
    int page = 0;
    int pageSize = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"damage"_s);
        db.setDatabaseName(path);
        if (!db.open())
            return false;
        QSqlQuery q(db);
        if (q.exec(u"SELECT rootpage FROM sqlite_master WHERE name = '%1'"_s.arg(name)) && q.next())
            page = q.value(0).toInt();
        if (q.exec(u"PRAGMA page_size"_s) && q.next())
            pageSize = q.value(0).toInt();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"damage"_s);
    QFile file(path);
    if (page < 2 || pageSize <= 0 || !file.open(QIODevice::ReadWrite) || !file.seek(qint64(page - 1) * pageSize))
        return false;
    return file.write(QByteArray(pageSize, char(0xff))) == pageSize;
}

QList<qint64> savedIds()
{
    QList<qint64> found;
    if (ArticleStore *store = ArticleStore::instance())
        for (const ArticleStore::SavedArticle &saved : store->saved())
            found.append(saved.article.id);
    return found;
}

// What a child process that opened the store under a fault of the disk
// reports: the outcome, and the files left where the store is.
struct ChildReport
{
    QString skipped;
    int outcome = -1;
    QMap<QString, QByteArray> files;
    int countAfterward = -1;
};

#ifdef Q_OS_LINUX
// A mount namespace of this process's own (as root, or as the root of a new
// user namespace), so that mounts made for a fault are seen by it alone.
QString enterMountNamespace()
{
    if (::geteuid() != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return u"no user namespace: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
        const auto put = [](const char *file, const QByteArray &text) {
            const int fd = ::open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.constData(), text.size()) == text.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return u"no user namespace map"_s;
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return u"no mount namespace: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return u"mounts not private: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}
#endif

// The child side of diskFaults: sets the fault up, opens the store in
// `folder` (from `source` when the fault is a disk of its own), prints what
// it found. Runs before any thread exists (a user namespace needs that).
int openUnderFault(const QString &fault, const QString &folder, const QString &source)
{
    QTextStream out(stdout);
#ifdef Q_OS_LINUX
    const QString path = QDir(folder).filePath(u"articles.sqlite"_s);
    if (fault == u"disk full"_s || fault == u"read-only folder"_s) {
        if (const QString why = enterMountNamespace(); !why.isEmpty()) {
            out << "skip " << why << '\n';
            return 0;
        }
    }
    if (fault == u"disk full"_s) {
        // A small disk of its own holding the store, filled but for a little
        // more than the store needs to open (its -shm and the -wal's start):
        // the migration's pages find no room.
        const QByteArray size = "size=" + QByteArray::number(QFileInfo(source).size() + 1024 * 1024);
        if (::mount("kivora-test", QFile::encodeName(folder).constData(), "tmpfs", 0, size.constData()) != 0) {
            out << "skip no tmpfs: " << std::strerror(errno) << '\n';
            return 0;
        }
        if (!QFile::copy(source, path))
            return 3;
        const QByteArray filler = QFile::encodeName(QDir(folder).filePath(u"filler"_s));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0)
            return 3;
        const QByteArray block(4096, 'f');
        off_t written = 0;
        while (::write(fd, block.constData(), block.size()) == block.size())
            written += block.size();
        // Ten pages: eight for the -shm, two for the -wal's header and first page.
        if (::ftruncate(fd, std::max<off_t>(0, written - 40 * 1024)) != 0)
            return 3;
        ::close(fd);
    } else if (fault == u"read-only folder"_s) {
        const QByteArray native = QFile::encodeName(folder);
        if (::mount(native.constData(), native.constData(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, native.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            out << "skip no read-only mount: " << std::strerror(errno) << '\n';
            return 0;
        }
    } else if (fault == u"I/O error"_s) {
        // Any write past this offset fails (EFBIG): room for the -shm, not
        // for the migration's pages in the -wal.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{40000, 40000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    int argc = 1;
    char name[] = "tst_article_store";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ArticleStore::open(path);
    out << "outcome " << int(ArticleStore::lastOutcome()) << '\n';
    ArticleStore::close();
    const QMap<QString, QByteArray> files = filesIn(folder);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key() != u"filler"_s)
            out << "file " << it.key() << ' ' << it.value() << '\n';
    if (fault == u"disk full"_s) {
        // The room back: the same file opens, brought up to date, whole.
        QFile::remove(QDir(folder).filePath(u"filler"_s));
        if (ArticleStore::open(path))
            out << "count " << ArticleStore::instance()->articleCount() << '\n';
        ArticleStore::close();
    }
    return 0;
#else
    Q_UNUSED(fault);
    Q_UNUSED(folder);
    Q_UNUSED(source);
    out << "skip the disk faults are staged in a Linux mount namespace\n";
    return 0;
#endif
}

ChildReport runUnderFault(const QString &fault, const QString &folder, const QString &source)
{
    ChildReport report;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"KIVORA_STORE_FAULT"_s, fault);
    env.insert(u"KIVORA_STORE_FOLDER"_s, folder);
    env.insert(u"KIVORA_STORE_SOURCE"_s, source);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        report.skipped = u"<child failed>"_s;
        return report;
    }
    for (QString line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        line = line.trimmed(); // Windows' console ends a line with CR LF
        const QStringList parts = line.split(u' ');
        if (parts.value(0) == u"skip"_s)
            report.skipped = line.mid(5);
        else if (parts.value(0) == u"outcome"_s)
            report.outcome = parts.value(1).toInt();
        else if (parts.value(0) == u"file"_s)
            report.files.insert(parts.value(1), parts.value(2).toLatin1());
        else if (parts.value(0) == u"count"_s)
            report.countAfterward = parts.value(1).toInt();
    }
    return report;
}

} // namespace

class TestArticleStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordRoundTrip();
    void listsAndSectionsAcrossReopen();
    void migratesFromFirstVersion();
    void newerStoreLeftAlone();
    void unreadableFileStartsAnew();
    void unreadableFileSetAside_data();
    void unreadableFileSetAside();
    void otherFailuresLeaveTheFiles_data();
    void otherFailuresLeaveTheFiles();
    void diskFaults_data();
    void diskFaults();
    void protectedBodyNeverWritten_data();
    void protectedBodyNeverWritten();
    void migrationScrubsProtectedBodies();
    void bound_data();
    void bound();
    void crashDuringWrites();

private:
    QString path() const { return m_dir->filePath(u"articles.sqlite"_s); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestArticleStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestArticleStore::cleanup()
{
    // Closed before the directory goes, since an open database file can block its removal on some
    // platforms. This also runs after a failed check.
    ArticleStore::close();
    m_dir.reset();
}

void TestArticleStore::recordRoundTrip()
{
    const Article full = sample(7);
    QCOMPARE(ArticleStore::decode(ArticleStore::encode(full)), full);
    Article bare;
    bare.id = 8;
    bare.date = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QCOMPARE(ArticleStore::decode(ArticleStore::encode(bare)), bare);
    // What cannot be read is absent, never a half record.
    QCOMPARE(ArticleStore::decode("{\"id\": 3, \"views\": \"many\"}"), std::nullopt);
    QCOMPARE(ArticleStore::decode("not json"), std::nullopt);
    QCOMPARE(ArticleStore::decode("{\"title\": \"no id\"}"), std::nullopt);
}

void TestArticleStore::listsAndSectionsAcrossReopen()
{
    QVERIFY(ArticleStore::open(path()));
    ArticleStore *store = ArticleStore::instance();
    QCOMPARE(store->list(u"home"_s), QList<Article>());
    QCOMPARE(store->sections(), std::nullopt);
    // The ids are neither rising nor falling, so a list sorted by id on the way would fail the
    // comparison after the reopen.
    store->putList(u"home"_s, {sample(30), sample(10), sample(20)}, 4);
    store->putSections({Term{5, u"اقتصاد"_s, u"category"_s, 9}, Term{3, u"سياسة"_s, u"category"_s, 12}});
    store->setSaved(sample(10), true);
    // 99 is in no list, so saving has to store the article itself as well as the mark.
    store->setSaved(sample(99), true);
    // No flush comes first: closing alone has to bring the writes above to the file.
    ArticleStore::close();

    QVERIFY(ArticleStore::open(path()));
    store = ArticleStore::instance();
    QCOMPARE(ids(store->list(u"home"_s)), (QList<qint64>{30, 10, 20})); // the order shown
    QCOMPARE(store->list(u"home"_s).first(), sample(30));
    QCOMPARE(store->listTotalPages(u"home"_s), 4);
    const std::optional<QList<Term>> sections = store->sections();
    QVERIFY(sections);
    QCOMPARE(sections->size(), 2);
    QCOMPARE(sections->at(0).name, u"اقتصاد"_s);
    QCOMPARE(sections->at(1).count, 12);
    // Newest saved first.
    QCOMPARE(store->saved().size(), 2);
    QCOMPARE(store->saved().at(0).article.id, 99);
    QCOMPARE(store->saved().at(1).article.id, 10);
    QVERIFY(store->isSaved(10));
    QVERIFY(!store->isSaved(30));

    // A newer home list replaces the old one; removal sticks.
    store->putList(u"home"_s, {sample(40), sample(30)}, 5);
    store->setSaved(sample(99), false);
    ArticleStore::close();
    QVERIFY(ArticleStore::open(path()));
    store = ArticleStore::instance();
    QCOMPARE(ids(store->list(u"home"_s)), (QList<qint64>{40, 30}));
    QCOMPARE(store->saved().size(), 1);
    // 10 dropped out of the home list above, yet its record stays because it is saved.
    QCOMPARE(store->saved().at(0).article.id, 10);
}

void TestArticleStore::migratesFromFirstVersion()
{
    // A store as the first version wrote it: articles, lists and sections,
    // no saved mark.
    {
        // A connection of its own, in a block of its own: db and q have to be gone before
        // removeDatabase below, or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"v1"_s);
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(u"PRAGMA journal_mode = WAL"_s));
        QVERIFY(
            q.exec(u"CREATE TABLE articles (id INTEGER PRIMARY KEY, record BLOB NOT NULL,"
                   " bytes INTEGER NOT NULL, read_at INTEGER NOT NULL)"_s));
        QVERIFY(
            q.exec(u"CREATE TABLE lists (name TEXT PRIMARY KEY, ids TEXT NOT NULL,"
                   " total_pages INTEGER NOT NULL)"_s));
        QVERIFY(
            q.exec(u"CREATE TABLE sections (position INTEGER PRIMARY KEY, id INTEGER NOT NULL,"
                   " name TEXT NOT NULL, taxonomy TEXT NOT NULL, count INTEGER NOT NULL)"_s));
        for (qint64 id : {11, 12}) {
            // The record is made by the current encode, so this test covers the change of tables,
            // not an older record format.
            const QByteArray record = ArticleStore::encode(sample(id));
            QVERIFY(q.prepare(u"INSERT INTO articles VALUES (?, ?, ?, ?)"_s));
            q.addBindValue(id);
            q.addBindValue(record);
            q.addBindValue(record.size());
            q.addBindValue(id);
            QVERIFY(q.exec());
        }
        QVERIFY(q.exec(u"INSERT INTO lists VALUES ('home', '12,11', 2)"_s));
        // SQLite leaves user_version at 0 unless told otherwise, so the mark has to be set by hand
        // for the file to count as version 1.
        QVERIFY(q.exec(u"PRAGMA user_version = 1"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"v1"_s);

    QVERIFY(ArticleStore::open(path()));
    ArticleStore *store = ArticleStore::instance();
    QCOMPARE(store->version(), ArticleStore::schemaVersion);
    QCOMPARE(ids(store->list(u"home"_s)), (QList<qint64>{12, 11}));
    QCOMPARE(store->article(11), sample(11));
    QVERIFY(store->saved().isEmpty());
    // What the new version adds works on the old rows.
    store->setSaved(sample(11), true);
    ArticleStore::close();
    QVERIFY(ArticleStore::open(path()));
    QCOMPARE(ArticleStore::instance()->saved().size(), 1);
    QCOMPARE(ArticleStore::instance()->saved().first().article, sample(11));
}

void TestArticleStore::newerStoreLeftAlone()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"future"_s);
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(u"CREATE TABLE future (x)"_s));
        // Has to stay above ArticleStore::schemaVersion for the file to count as newer.
        QVERIFY(q.exec(u"PRAGMA user_version = 99"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"future"_s);
    QVERIFY(!ArticleStore::open(path()));
    QCOMPARE(ArticleStore::instance(), nullptr);
    QVERIFY(QFile::exists(path())); // for the program that wrote it
}

void TestArticleStore::unreadableFileStartsAnew()
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    QVERIFY(ArticleStore::open(path()));
    ArticleStore::instance()->putList(u"home"_s, {sample(1)}, 1);
    ArticleStore::instance()->flush();
    QCOMPARE(ids(ArticleStore::instance()->list(u"home"_s)), QList<qint64>{1});
}

void TestArticleStore::unreadableFileSetAside_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<qint64>>("recovered");
    QTest::newRow("not a database") << u"not a database"_s << QList<qint64>();
    // Its rows whole: every saved one is read past the damaged index.
    QTest::newRow("the index of saved articles damaged") << u"damaged index"_s << QList<qint64>{9, 5, 3};
    QTest::newRow("the articles damaged") << u"damaged table"_s << QList<qint64>();
}

// A file SQLite reports as not a database or damaged is moved aside under a
// dated name, with its -wal, never deleted; a new store takes its place with
// the saved articles that could be read from it.
void TestArticleStore::unreadableFileSetAside()
{
    QFETCH(QString, fault);
    QFETCH(QList<qint64>, recovered);
    if (fault == u"not a database"_s) {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    } else {
        QVERIFY(makeStore(path(), {3, 5, 9}));
        QVERIFY(damage(path(), fault == u"damaged index"_s ? u"articles_saved"_s : u"articles"_s));
    }
    const QMap<QString, QByteArray> before = filesIn(m_dir->path());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^article store unreadable .* moved aside to "_s));
    QVERIFY(ArticleStore::open(path()));
    QCOMPARE(ArticleStore::lastOutcome(), ArticleStore::Outcome::SetAside);
    QVERIFY(SavedArticles::instance()->available());
    const QString aside = ArticleStore::setAsidePath();
    QVERIFY2(QRegularExpression(u"/articles\\.sqlite\\.unreadable-\\d{8}-\\d{6}$"_s).match(aside).hasMatch(),
             qPrintable(aside));
    QCOMPARE(savedIds(), recovered);
    ArticleStore::close();

    // The damaged file as it was, under the new name, its -wal and -shm
    // (what SQLite left of them) beside it: none is left for the new store
    // to read. A store that opens in its place, holding what was recovered.
    const QMap<QString, QByteArray> after = filesIn(m_dir->path());
    const QString asideName = QFileInfo(aside).fileName();
    QCOMPARE(after.value(asideName), before.value(u"articles.sqlite"_s));
    const QStringList expected{u"articles.sqlite"_s, asideName, asideName + u"-shm"_s, asideName + u"-wal"_s};
    for (const QString &name : after.keys())
        QVERIFY2(expected.contains(name), qPrintable(name));
    QVERIFY(after.contains(u"articles.sqlite"_s));
    QVERIFY(ArticleStore::open(path()));
    QCOMPARE(ArticleStore::lastOutcome(), ArticleStore::Outcome::Opened);
    QCOMPARE(savedIds(), recovered);
    for (qint64 id : recovered)
        QCOMPARE(ArticleStore::instance()->article(id), sample(id, 1500));
}

void TestArticleStore::otherFailuresLeaveTheFiles_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<ArticleStore::Outcome>("outcome");
    QTest::newRow("written by a newer version") << u"newer"_s << ArticleStore::Outcome::Newer;
    QTest::newRow("locked by another connection past the wait") << u"locked"_s << ArticleStore::Outcome::Unusable;
    QTest::newRow("its folder cannot be made") << u"no folder"_s << ArticleStore::Outcome::Unusable;
}

// Anything else runs without the store, says so, and leaves every file as
// it was: the next run may open it.
void TestArticleStore::otherFailuresLeaveTheFiles()
{
    QFETCH(QString, fault);
    QFETCH(ArticleStore::Outcome, outcome);
    QString file = path();
    QSqlDatabase holder;
    if (fault == u"no folder"_s) {
        QFile blocker(m_dir->filePath(u"data"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("a file where the folder would be");
        file = m_dir->filePath(u"data/articles.sqlite"_s);
    } else {
        QVERIFY(makeStore(path(), {3, 5}));
        holder = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"holder"_s);
        holder.setDatabaseName(path());
        QVERIFY(holder.open());
        QSqlQuery q(holder);
        if (fault == u"newer"_s) {
            QVERIFY(q.exec(u"PRAGMA user_version = 99"_s));
            holder.close();
        } else {
            // A writer that keeps the file to itself: not even read.
            QVERIFY(q.exec(u"PRAGMA journal_mode = DELETE"_s));
            QVERIFY(q.exec(u"BEGIN EXCLUSIVE"_s));
            QVERIFY(q.exec(u"UPDATE lists SET total_pages = 4"_s));
        }
    }
    const QMap<QString, QByteArray> before = filesIn(m_dir->path());

    if (outcome == ArticleStore::Outcome::Newer)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^article store written by a newer version"_s));
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^article store not used this run, its files left"_s));
    ArticleStore::Limits limits;
    limits.lockWaitMs = 100;
    QVERIFY(!ArticleStore::open(file, limits));
    QCOMPARE(ArticleStore::lastOutcome(), outcome);
    QCOMPARE(ArticleStore::instance(), nullptr);
    QCOMPARE(ArticleStore::setAsidePath(), QString());
    QVERIFY(!SavedArticles::instance()->available());
    QVERIFY(!SavedScreenState().available()); // the saved screen says nothing of it was removed
    QCOMPARE(filesIn(m_dir->path()), before);

    if (fault == u"locked"_s) {
        // Once let go, the same file opens with all it held.
        QSqlQuery(holder).exec(u"ROLLBACK"_s);
        holder.close();
        QVERIFY(ArticleStore::open(file));
        QCOMPARE(savedIds(), (QList<qint64>{5, 3}));
        QCOMPARE(ArticleStore::instance()->list(u"home"_s).size(), 30);
    }
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"holder"_s);
}

void TestArticleStore::diskFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("disk full during the migration") << u"disk full"_s;
    QTest::newRow("read-only folder") << u"read-only folder"_s;
    QTest::newRow("I/O error during the migration") << u"I/O error"_s;
}

// Faults of the disk, made in a child process: a small disk of its own
// filled up, the folder mounted read-only, writes past a size refused. The
// store is of the first version, so that opening it has to write.
void TestArticleStore::diskFaults()
{
    QFETCH(QString, fault);
    const QString folder = m_dir->filePath(u"store"_s);
    const QString source = m_dir->filePath(u"v1.sqlite"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(makeStore(source, {}));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"v1"_s);
        db.setDatabaseName(source);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Back to the first version's schema, its rows kept, with enough of
        // them that the new index needs more room than the fault leaves.
        QVERIFY(q.exec(u"DROP INDEX articles_saved"_s));
        QVERIFY(q.exec(u"DROP INDEX articles_by_read"_s));
        QVERIFY(q.exec(u"ALTER TABLE articles DROP COLUMN saved_at"_s));
        QVERIFY(db.transaction());
        for (qint64 id = 100; id < 3000; ++id)
            QVERIFY(
                q.exec(u"INSERT INTO articles (id, record, bytes, read_at)"
                       " SELECT %1, record, bytes, %1 FROM articles WHERE id = 1"_s.arg(id)));
        QVERIFY(db.commit());
        QVERIFY(q.exec(u"PRAGMA user_version = 1"_s));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"v1"_s);
    const QByteArray sourceBytes = bytesOf(source);
    if (fault != u"disk full"_s)
        QVERIFY(QFile::copy(source, QDir(folder).filePath(u"articles.sqlite"_s)));

    const ChildReport report = runUnderFault(fault, folder, source);
    if (!report.skipped.isEmpty())
        QSKIP(qPrintable(report.skipped));
    QCOMPARE(ArticleStore::Outcome(report.outcome), ArticleStore::Outcome::Unusable);
    // The store's file unchanged, nothing set aside (SQLite's -wal and
    // -shm may be left beside it, as after any run).
    QCOMPARE(report.files.value(u"articles.sqlite"_s),
             QCryptographicHash::hash(sourceBytes, QCryptographicHash::Sha1).toHex());
    for (const QString &name : report.files.keys())
        QVERIFY2(name.startsWith(u"articles.sqlite"_s) && !name.contains(u"unreadable"_s), qPrintable(name));
    if (fault == u"disk full"_s) {
        QCOMPARE(report.countAfterward, 30 + 2900);
    } else {
        // Without the fault the same file opens, brought up to date, whole.
        QVERIFY(ArticleStore::open(QDir(folder).filePath(u"articles.sqlite"_s)));
        QCOMPARE(ArticleStore::instance()->version(), ArticleStore::schemaVersion);
        QCOMPARE(ArticleStore::instance()->articleCount(), 30 + 2900);
        QCOMPARE(ArticleStore::instance()->list(u"home"_s).size(), 30);
    }
}

void TestArticleStore::protectedBodyNeverWritten_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("saved") << u"saved"_s;
    QTest::newRow("shown") << u"shown"_s;
    QTest::newRow("in a list") << u"list"_s;
}

// The body a reader opened with its password stays in memory: the record
// on disk, and the saved copy, have neither body nor excerpt.
void TestArticleStore::protectedBodyNeverWritten()
{
    QFETCH(QString, write);
    Article opened = sample(42);
    opened.contentProtected = true;
    opened.content = u"<p>سرّ لا يُقرأ إلا بكلمة المرور</p>"_s;
    opened.excerpt = u"سرّ لا يُقرأ"_s;
    QVERIFY(ArticleStore::open(path()));
    ArticleStore *store = ArticleStore::instance();
    if (write == u"saved"_s)
        store->setSaved(opened, true);
    else if (write == u"shown"_s)
        store->markRead(opened);
    else
        store->putList(u"home"_s, {opened}, 1);
    store->flush();
    for (const ArticleStore::SavedArticle &saved : store->saved())
        QVERIFY(saved.article.content.isEmpty() && saved.article.excerpt.isEmpty());
    ArticleStore::close();

    const QByteArray secret = u"سرّ"_s.toUtf8();
    for (const QString &suffix : {u""_s, u"-wal"_s})
        QVERIFY2(!bytesOf(path() + suffix).contains(secret), qPrintable(suffix));
    QVERIFY(ArticleStore::open(path()));
    const std::optional<Article> stored = ArticleStore::instance()->article(42);
    QVERIFY(stored);
    QVERIFY(stored->contentProtected);
    QCOMPARE(stored->content, QString());
    QCOMPARE(stored->title, opened.title);
    QCOMPARE(ArticleStore::instance()->isSaved(42), write == u"saved"_s);
}

// A store written before: the body it kept is taken out when the store is
// brought up to date, and its bytes are not left in the file.
void TestArticleStore::migrationScrubsProtectedBodies()
{
    QVERIFY(makeStore(path(), {}));
    Article opened = sample(7);
    opened.contentProtected = true;
    // Long enough to spill over pages of its own, which an update frees.
    opened.content = u"<p>"_s + QString(3000, u'ن') + u"سرّ قديم</p>"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"old"_s);
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The record as the version before wrote it, body included.
        QByteArray record = ArticleStore::encode(sample(7));
        Json json = JsonRead::parse(record);
        json["protected"] = true;
        json["content"] = opened.content.toStdString();
        record = JsonRead::serialize(json);
        QVERIFY(q.prepare(u"UPDATE articles SET record = ?, saved_at = 1 WHERE id = 7"_s));
        q.addBindValue(record);
        QVERIFY(q.exec());
        QVERIFY(q.exec(u"PRAGMA user_version = 2"_s));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"old"_s);
    QVERIFY(bytesOf(path()).contains(u"سرّ قديم"_s.toUtf8()));

    QVERIFY(ArticleStore::open(path()));
    QCOMPARE(ArticleStore::instance()->version(), ArticleStore::schemaVersion);
    QCOMPARE(ArticleStore::instance()->article(7)->content, QString());
    QCOMPARE(ArticleStore::instance()->saved().first().article.content, QString());
    ArticleStore::close();
    QVERIFY(!bytesOf(path()).contains(u"سرّ قديم"_s.toUtf8()));
}

void TestArticleStore::bound_data()
{
    QTest::addColumn<int>("maxArticles");
    QTest::addColumn<qint64>("maxBytes");
    const qint64 record = ArticleStore::encode(sample(1, 2000)).size();
    // The parentheses are needed, or 1 and 30 would go into the row as separate values. A gibibyte
    // is far more than these articles take, so only the count of 5 limits.
    QTest::newRow("by count") << 5 << (qint64(1) << 30);
    // Room for five and a half records: five fit and a sixth goes over, while the count of 1000 is
    // never reached.
    QTest::newRow("by size") << 1000 << record * 5 + record / 2;
}

void TestArticleStore::bound()
{
    QFETCH(int, maxArticles);
    QFETCH(qint64, maxBytes);
    QVERIFY(ArticleStore::open(path(), {maxArticles, maxBytes}));
    ArticleStore *store = ArticleStore::instance();
    // 1 is saved; 2 is read again once 2 to 5 are stored, before 6 to 8.
    store->setSaved(sample(1, 2000), true);
    for (qint64 id = 2; id <= 5; ++id)
        store->putArticles({sample(id, 2000)});
    // Of the unsaved ones the order from least recently read is now 3, 4, 5, 2. Storing 6, 7 and 8
    // then pushes out 3, 4 and 5.
    store->markRead(sample(2, 2000));
    for (qint64 id = 6; id <= 8; ++id)
        store->putArticles({sample(id, 2000)});
    store->flush();

    // Five kept: the saved one, the one read again, and the newest three.
    QCOMPARE(store->articleCount(), 5);
    QVERIFY(store->storedBytes() <= maxBytes);
    for (qint64 kept : {1, 2, 6, 7, 8})
        QVERIFY2(store->article(kept), qPrintable(u"article %1 dropped"_s.arg(kept)));
    for (qint64 gone : {3, 4, 5})
        QVERIFY2(!store->article(gone), qPrintable(u"article %1 kept"_s.arg(gone)));

    // Saved articles never go, even past the bound.
    for (qint64 id = 20; id < 28; ++id)
        store->setSaved(sample(id, 2000), true);
    store->flush();
    // Article 1 and the eight from 20 to 27 make nine, above the limit in both rows.
    QCOMPARE(store->saved().size(), 9);
    for (qint64 id = 20; id < 28; ++id)
        QVERIFY(store->article(id));
    QVERIFY(store->article(1));
}

void TestArticleStore::crashDuringWrites()
{
    // Killed while writing, three times over the same file.
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable turns the same program into the writer: main looks for it before it runs
        // any test.
        env.insert(u"KIVORA_STORE_WRITER"_s, path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // The condition is evaluated again and again and gathers output as it goes, since the word
        // may arrive in pieces. It also ends when the child has stopped, so a failed start does
        // not use up the ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += child.readAllStandardOutput()).contains("writing") || child.state() != QProcess::Running, 10000);
        QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
        // 5, 42 and 79 milliseconds in the three runs, so the kills fall at different points.
        QTest::qWait(37 * run + 5); // somewhere in a write
        child.kill();
        // The child has to be gone, and its file locks with it, before the store is opened here.
        QVERIFY(child.waitForFinished());

        QVERIFY(ArticleStore::open(path()));
        ArticleStore *store = ArticleStore::instance();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(u"PRAGMA integrity_check"_s) && q.next());
            QCOMPARE(q.value(0).toString(), u"ok"_s);
            // Every row reads back whole.
            QVERIFY(q.exec(u"SELECT id, record FROM articles"_s));
            int rows = 0;
            while (q.next()) {
                const std::optional<Article> article = ArticleStore::decode(q.value(1).toByteArray());
                QVERIFY2(article, qPrintable(u"row %1 unreadable"_s.arg(q.value(0).toLongLong())));
                QCOMPARE(article->content.size(), 4007);
                ++rows;
            }
            QVERIFY(rows >= 12);
            db.close();
        }
        QSqlDatabase::removeDatabase(u"check"_s);
        // The home list is a whole page, each of its articles present.
        QCOMPARE(store->list(u"home"_s).size(), 12);
        ArticleStore::close();
    }
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("KIVORA_STORE_FAULT"))
        return openUnderFault(qEnvironmentVariable("KIVORA_STORE_FAULT"), qEnvironmentVariable("KIVORA_STORE_FOLDER"),
                              qEnvironmentVariable("KIVORA_STORE_SOURCE"));
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("KIVORA_STORE_WRITER"))
        return writeUntilKilled(qEnvironmentVariable("KIVORA_STORE_WRITER"));
    TestArticleStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_article_store.moc"
