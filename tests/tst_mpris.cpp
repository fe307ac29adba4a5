// The radio as a media player on the tests' own session bus: what a media
// key or a desktop's sound menu sends reaches the radio as its own buttons
// do (but for skips, which leave a paused or stopped radio so), what the
// desktop shows follows the current article, and quitting from there keeps
// what the reader has not sent.

#include "desktop/dbus/mpris_player.h"
#include "fake_audio_player.h"
#include "private_storage.h"
#include "services/storage.h"
#include "services/tts.h"
#include "state/radio_provider.h"
#include "widgets/comments_section.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kPlayer = u"org.mpris.MediaPlayer2.Player"_s;
const QString kProperties = u"org.freedesktop.DBus.Properties"_s;

// The section becomes the article's only term, whose id is ten times the article's, so 101 gets
// term 1010 and no two articles in the list share one. The metadata test later expects this
// section name as the artist.
Article article(qint64 id, const QString &title, const QString &section)
{
    Article a;
    a.id = id;
    a.title = title;
    Term term;
    term.id = id * 10;
    term.name = section;
    a.terms = {term};
    return a;
}

// The order matters: the metadata test expects the first entry before anything is pressed and the
// second after one Next.
const QList<Article> kArticles = {
    article(101, u"الخبر الأول"_s, u"اقتصاد"_s),
    article(102, u"الخبر الثاني"_s, u"رياضة"_s),
    article(103, u"الخبر الثالث"_s, u"ثقافة"_s),
};

// A radio on fake players, with the playlist loaded.
struct Radio
{
    // options() reads speech, so speech must be initialised first. Members are initialised in
    // declaration order, which is why speech is declared above radio.
    Radio()
        : speech(new FakeAudioPlayer)
        , radio(options())
    {
        radio.loadPlaylist(kArticles, u"راديو كيفورا"_s);
    }

    RadioProvider::Options options()
    {
        RadioProvider::Options o;
        o.speechPlayer = speech;
        auto *chime = new FakeAudioPlayer;
        chime->setAutoComplete(true);
        o.chimePlayer = chime;
        o.voice = RadioProvider::defaultVoice;
        o.chimeTimeout = std::chrono::milliseconds(50);
        o.prefetch = false;
        return o;
    }

    // What the listener sees and hears.
    QString shown() const
    {
        // For article 101, neither playing nor active, this gives "101 paused (stopped) " and then
        // the speech URL. The URL is filled in last, so percent escapes in it are not taken for
        // further place markers.
        return u"%1 %2%3 %4"_s.arg(radio.currentArticleId())
            .arg(radio.playing() ? u"playing"_s : u"paused"_s)
            .arg(radio.isActive() ? u""_s : u" (stopped)"_s)
            .arg(speech ? speech->currentUrl().toString() : QString());
    }

    // Becomes null if the player is destroyed, in which case shown() leaves the URL empty instead
    // of following a dangling pointer.
    QPointer<FakeAudioPlayer> speech;
    RadioProvider radio;
};

// The radio's own button for each method of the Player interface.
void press(RadioProvider &radio, const QString &method)
{
    // An unknown name fails the test, but QFAIL returns only from this function, so the caller's
    // loop still goes on to its next statement.
    if (method == u"Play")
        radio.play();
    else if (method == u"Pause")
        radio.pause();
    else if (method == u"PlayPause")
        radio.toggle();
    else if (method == u"Stop")
        radio.stop();
    else if (method == u"Next")
        radio.next();
    else if (method == u"Previous")
        radio.previous();
    else
        QFAIL(qPrintable(u"no button for "_s + method));
}

} // namespace

class TestMpris : public QObject
{
    Q_OBJECT

public slots:
    // Kept out of the private slots, which Qt Test treats as test functions. The parameter types
    // must match the SLOT() string used to connect it, since that match is checked only at run
    // time.
    void onPropertiesChanged(const QString &, const QVariantMap &changed, const QStringList &)
    {
        m_changes.append(changed);
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registersUnderItsName();
    void methodsMoveTheRadioAsItsButtons_data();
    void methodsMoveTheRadioAsItsButtons();
    void skipsKeepAPausedOrStoppedRadioSo_data();
    void skipsKeepAPausedOrStoppedRadioSo();
    void canGoFollowsTheCurrentArticle();
    void metadataFollowsTheCurrentArticle();
    void quitKeepsAnUnsentComment();

private:
    // The value of one Player property as the desktop reads it.
    QVariant property(const QString &name);
    PrivateStorage m_storage;
    // Calls a method of the player from another connection, as a desktop
    // does, and waits for its answer.
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {});

    // QDBusConnection has no default constructor, so it is given a name here; init() assigns the
    // connection that the tests use.
    QDBusConnection m_desktop{QString()};
    std::unique_ptr<Radio> m_rig;
    // Holds a pointer to the radio inside m_rig, so it is declared after it and destroyed before
    // it.
    std::unique_ptr<MprisPlayer> m_player;
    QList<QVariantMap> m_changes;
};

void TestMpris::initTestCase()
{
    QVERIFY(m_storage.open(u"Kivora mpris tests"_s));
}

void TestMpris::init()
{
    m_desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"desktop"_s);
    QVERIFY(m_desktop.isConnected());
    m_rig = std::make_unique<Radio>();
    m_player = std::make_unique<MprisPlayer>(&m_rig->radio);
    QVERIFY(m_player->registerOn(QDBusConnection::sessionBus()));
}

void TestMpris::cleanup()
{
    // The player goes before the radio it points to. Disconnecting then frees the name "desktop"
    // for the next init().
    m_player.reset();
    m_rig.reset();
    QDBusConnection::disconnectFromBus(u"desktop"_s);
}

QDBusMessage TestMpris::call(const QString &interface, const QString &method, const QVariantList &args)
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(m_player->serviceName(), MprisPlayer::objectPath, interface, method);
    message.setArguments(args);
    // The player answers from this thread's event loop: wait without blocking it.
    QDBusPendingCallWatcher watcher(m_desktop.asyncCall(message, 5000));
    // The call itself times out after 5000 ms, so an unanswered call normally ends as an error
    // reply before this 6000 ms limit. If the limit is reached, the empty message has the type
    // InvalidMessage and fails the callers' comparison with ReplyMessage.
    if (!QTest::qWaitFor([&watcher] { return watcher.isFinished(); }, 6000))
        return {};
    return watcher.reply();
}

void TestMpris::registersUnderItsName()
{
    QCOMPARE(m_player->serviceName(), MprisPlayer::busName);
    const QDBusMessage reply = call(kProperties, u"GetAll"_s, {u"org.mpris.MediaPlayer2"_s});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // GetAll answers with the property map directly, while Get wraps its value in a variant that
    // must be opened first.
    const QVariantMap root = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    QCOMPARE(root.value(u"Identity"_s).toString(), u"كيفورا"_s);
    QCOMPARE(root.value(u"DesktopEntry"_s).toString(), u"kivora"_s);
    QCOMPARE(root.value(u"CanRaise"_s).toBool(), true);

    // Raise brings the window forward.
    QSignalSpy raised(m_player.get(), &MediaControls::raiseRequested);
    QCOMPARE(call(u"org.mpris.MediaPlayer2"_s, u"Raise"_s).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(raised.count(), 1);
}

void TestMpris::methodsMoveTheRadioAsItsButtons_data()
{
    QTest::addColumn<QStringList>("methods");
    QTest::newRow("play") << QStringList{u"Play"_s};
    QTest::newRow("play/pause twice") << QStringList{u"PlayPause"_s, u"PlayPause"_s};
    QTest::newRow("play/pause three times") << QStringList{u"PlayPause"_s, u"PlayPause"_s, u"PlayPause"_s};
    QTest::newRow("play then pause") << QStringList{u"Play"_s, u"Pause"_s};
    QTest::newRow("next while playing") << QStringList{u"Play"_s, u"Next"_s};
    QTest::newRow("next twice, previous") << QStringList{u"Play"_s, u"Next"_s, u"Next"_s, u"Previous"_s};
    QTest::newRow("stop") << QStringList{u"Play"_s, u"Next"_s, u"Stop"_s};
    QTest::newRow("stop then play") << QStringList{u"Play"_s, u"Stop"_s, u"PlayPause"_s};
}

void TestMpris::methodsMoveTheRadioAsItsButtons()
{
    QFETCH(QStringList, methods);
    // A second radio with the same playlist is the yardstick: it is pressed directly while m_rig
    // is driven over the bus. Comparing after every step shows the first method at which the two
    // part.
    Radio buttons;
    for (const QString &method : methods) {
        QCOMPARE(call(kPlayer, method).type(), QDBusMessage::ReplyMessage);
        FakeAudioPlayer::settle();
        press(buttons.radio, method);
        FakeAudioPlayer::settle();
        QCOMPARE(m_rig->shown(), buttons.shown());
    }
    // The desktop reads the same state the radio shows.
    const QDBusMessage status = call(kProperties, u"Get"_s, {kPlayer, u"PlaybackStatus"_s});
    // Activity is tested first, so an inactive radio counts as Stopped and not as Paused.
    const QString expected = !buttons.radio.isActive() ? u"Stopped"_s
                             : buttons.radio.playing() ? u"Playing"_s
                                                       : u"Paused"_s;
    QCOMPARE(qdbus_cast<QDBusVariant>(status.arguments().value(0)).variant().toString(), expected);
}

QVariant TestMpris::property(const QString &name)
{
    const QDBusMessage reply = call(kProperties, u"Get"_s, {kPlayer, name});
    return qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant();
}

void TestMpris::skipsKeepAPausedOrStoppedRadioSo_data()
{
    QTest::addColumn<QString>("before"); // "playing", "paused", "stopped" or "new" (never played)
    QTest::addColumn<int>("at");         // the current article: 0, 1 or 2
    QTest::addColumn<QString>("method");
    QTest::addColumn<qint64>("current"); // afterwards
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("starts"); // a clip is started

    QTest::newRow("paused: next, still paused") << u"paused"_s << 0 << u"Next"_s << qint64(102) << u"Paused"_s << false;
    QTest::newRow("paused: previous, still paused")
        << u"paused"_s << 1 << u"Previous"_s << qint64(101) << u"Paused"_s << false;
    QTest::newRow("stopped: next, still stopped")
        << u"stopped"_s << 0 << u"Next"_s << qint64(102) << u"Stopped"_s << false;
    QTest::newRow("never played: next, still stopped")
        << u"new"_s << 0 << u"Next"_s << qint64(102) << u"Stopped"_s << false;
    QTest::newRow("playing: next plays it") << u"playing"_s << 0 << u"Next"_s << qint64(102) << u"Playing"_s << true;
    QTest::newRow("on the last article: next does nothing")
        << u"playing"_s << 2 << u"Next"_s << qint64(103) << u"Playing"_s << false;
    QTest::newRow("on the first article: previous does nothing")
        << u"playing"_s << 0 << u"Previous"_s << qint64(101) << u"Playing"_s << false;
}

// Next and Previous from the desktop leave a paused or stopped radio so,
// with the other article current; Play then starts that article from its
// start. Where the current article would not change, they do nothing.
void TestMpris::skipsKeepAPausedOrStoppedRadioSo()
{
    QFETCH(QString, before);
    QFETCH(int, at);
    QFETCH(QString, method);
    QFETCH(qint64, current);
    QFETCH(QString, status);
    QFETCH(bool, starts);

    RadioProvider &radio = m_rig->radio;
    FakeAudioPlayer &speech = *m_rig->speech;
    if (before != u"new") {
        radio.playArticleId(kArticles.at(at).id);
        FakeAudioPlayer::settle();
        speech.reportPosition(900);
    }
    if (before == u"paused")
        radio.pause();
    else if (before == u"stopped")
        radio.stop();
    const qsizetype loads = speech.loads().size();

    QCOMPARE(call(kPlayer, method).type(), QDBusMessage::ReplyMessage);
    FakeAudioPlayer::settle();
    QCOMPARE(radio.currentArticleId(), current);
    QCOMPARE(property(u"PlaybackStatus"_s).toString(), status);
    QCOMPARE(speech.loads().size(), loads + (starts ? 1 : 0));
    if (before == u"playing")
        return;
    QCOMPARE(radio.position(), qint64(0));

    // Played, the new current article starts from its beginning.
    QCOMPARE(call(kPlayer, u"Play"_s).type(), QDBusMessage::ReplyMessage);
    FakeAudioPlayer::settle();
    QCOMPARE(property(u"PlaybackStatus"_s).toString(), u"Playing"_s);
    QCOMPARE(radio.currentArticleId(), current);
    QCOMPARE(speech.currentUrl(), TtsService::url(radio.currentTitle(), RadioProvider::defaultVoice));
    QCOMPARE(speech.loads().size(), loads + 1);
}

// CanGoNext is false on the last article and CanGoPrevious on the first;
// the desktop is told when either changes.
void TestMpris::canGoFollowsTheCurrentArticle()
{
    QCOMPARE(property(u"CanGoNext"_s).toBool(), true);
    QCOMPARE(property(u"CanGoPrevious"_s).toBool(), false);
    QVERIFY(m_desktop.connect(m_player->serviceName(), MprisPlayer::objectPath, kProperties, u"PropertiesChanged"_s,
                              this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
    const auto announced = [this](const QString &name, bool value) {
        return std::any_of(m_changes.cbegin(), m_changes.cend(), [&](const QVariantMap &changed) {
            return changed.contains(name) && changed.value(name).toBool() == value;
        });
    };

    m_changes.clear();
    QCOMPARE(call(kPlayer, u"Next"_s).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(announced(u"CanGoPrevious"_s, true));
    QVERIFY(!announced(u"CanGoNext"_s, false));
    m_changes.clear();
    QCOMPARE(call(kPlayer, u"Next"_s).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(announced(u"CanGoNext"_s, false));
    QCOMPARE(property(u"CanGoNext"_s).toBool(), false);
    QCOMPARE(property(u"CanGoPrevious"_s).toBool(), true);
    QCOMPARE(m_rig->radio.currentArticleId(), qint64(103));

    m_changes.clear();
    QCOMPARE(call(kPlayer, u"Previous"_s).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(announced(u"CanGoNext"_s, true));
    QCOMPARE(property(u"CanGoNext"_s).toBool(), true);
}

void TestMpris::metadataFollowsTheCurrentArticle()
{
    const auto metadata = [this] {
        const QDBusMessage reply = call(kProperties, u"Get"_s, {kPlayer, u"Metadata"_s});
        // Two layers to open: the variant that Get returns, then the map inside it.
        return qdbus_cast<QVariantMap>(qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant());
    };
    QVariantMap now = metadata();
    QCOMPARE(now.value(u"xesam:title"_s).toString(), u"الخبر الأول"_s);
    QCOMPARE(now.value(u"xesam:artist"_s).toStringList(), QStringList{u"اقتصاد"_s});

    // Moving on is announced to the desktop with the new article.
    QVERIFY(m_desktop.connect(m_player->serviceName(), MprisPlayer::objectPath, kProperties, u"PropertiesChanged"_s,
                              this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
    // Only announcements received from here on may satisfy the wait below.
    m_changes.clear();
    QCOMPARE(call(kPlayer, u"Next"_s).type(), QDBusMessage::ReplyMessage);
    // The signal may arrive after the reply to Next, and in more than one message, so this waits
    // until any of them fits. A message without Metadata yields an empty map and does not match;
    // title and artist must be right in the same message.
    QTRY_VERIFY(std::any_of(m_changes.cbegin(), m_changes.cend(), [](const QVariantMap &changed) {
        const QVariantMap meta = qdbus_cast<QVariantMap>(changed.value(u"Metadata"_s));
        return meta.value(u"xesam:title"_s).toString() == u"الخبر الثاني"_s
               && meta.value(u"xesam:artist"_s).toStringList() == QStringList{u"رياضة"_s};
    }));
    // Reading the property again checks that it agrees with what was announced.
    now = metadata();
    QCOMPARE(now.value(u"xesam:title"_s).toString(), u"الخبر الثاني"_s);
    QCOMPARE(now.value(u"xesam:artist"_s).toStringList(), QStringList{u"رياضة"_s});
}

// Quit from the sound menu, away from the window, does quit; a comment
// the reader has not sent is kept for the next run rather than lost.
void TestMpris::quitKeepsAnUnsentComment()
{
    Article article;
    article.id = 4242;
    article.title = u"مقال"_s;
    article.commentsOpen = true;
    Storage::setCommentDraft(article.id, {});
    CommentsSectionState comments;
    comments.setAuth(nullptr);
    comments.setArticle(article);
    comments.setGuestName(u"ريم"_s);
    comments.setCommentText(u"تعليق لم يُرسل بعد"_s);

    QCOMPARE(call(u"org.mpris.MediaPlayer2"_s, u"Quit"_s).type(), QDBusMessage::ReplyMessage);
    const std::optional<Storage::CommentDraft> kept = Storage::commentDraft(article.id);
    QVERIFY(kept);
    QCOMPARE(kept->text, u"تعليق لم يُرسل بعد"_s);
    QCOMPARE(kept->name, u"ريم"_s);
}

QTEST_GUILESS_MAIN(TestMpris)
#include "tst_mpris.moc"
