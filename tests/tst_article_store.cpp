// The article store on its own: records read back as written, a store of
// the first schema brought up to date with its rows kept, the bound (least
// recently read first, saved never), and a process killed in the middle of
// its writes leaving a store that opens whole.

#include "services/article_store.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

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

} // namespace

// Qt Test calls init and cleanup around each test function, and around each data row of bound, so
// no test sees a file left by another.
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

// Written out instead of using QTEST_MAIN because the program has two roles.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("KIVORA_STORE_WRITER"))
        return writeUntilKilled(qEnvironmentVariable("KIVORA_STORE_WRITER"));
    TestArticleStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_article_store.moc"
