#include "desktop/dbus/mpris_player.h"

#include "desktop/app_identity.h"
#include "desktop/desktop_log.h"
#include "state/draft_keeper.h"
#include "state/radio_provider.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

using namespace Qt::StringLiterals;

const QString MprisPlayer::objectPath = u"/org/mpris/MediaPlayer2"_s;
const QString MprisPlayer::busName = u"org.mpris.MediaPlayer2.kivora"_s;

namespace {

const QString kPlayerInterface = u"org.mpris.MediaPlayer2.Player"_s;
// The track id metadata() gives while the radio has no playlist.
const QString kNoTrack = u"/org/mpris/MediaPlayer2/TrackList/NoTrack"_s;

// The application as the desktop names it: its title and its installed entry.
class MprisRoot : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    explicit MprisRoot(MprisPlayer *player)
        : QDBusAbstractAdaptor(player)
        , m_player(player)
    {
    }

    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return siteName(); }
    QString desktopEntry() const { return desktopEntryName(); }
    QStringList none() const { return {}; }

public slots:
    void Raise() { emit m_player->raiseRequested(); }
    // A comment or an article the reader has not sent is kept for the next
    // run, not lost and not asked about: the request comes from a sound
    // menu, away from the window, and the interface promises to quit.
    void Quit()
    {
        DraftKeeper::instance()->keepAll();
        QCoreApplication::quit();
    }

private:
    MprisPlayer *m_player;
};

// Playback: the radio's own operations, its state and its current article.
// The radio cannot seek, change speed or volume: those requests change
// nothing, as the interface allows. Next and Previous leave a paused or
// stopped radio so (the interface's rule; the app's own buttons start the
// article), and do nothing where CanGoNext or CanGoPrevious is false.
class MprisPlayerInterface : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one WRITE ignore)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(double Volume READ one WRITE ignore)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)

public:
    explicit MprisPlayerInterface(MprisPlayer *player)
        : QDBusAbstractAdaptor(player)
        , m_player(player)
    {
    }

    QString playbackStatus() const { return m_player->playbackStatus(); }
    QVariantMap metadata() const { return m_player->metadata(); }
    qlonglong position() const { return m_player->position(); }
    bool canGoNext() const { return m_player->canGoNext(); }
    bool canGoPrevious() const { return m_player->canGoPrevious(); }
    bool canPlay() const { return m_player->canPlay(); }
    bool canPause() const { return m_player->canPause(); }
    double one() const { return 1.0; }
    void ignore(double) {}
    bool yes() const { return true; }
    bool no() const { return false; }

public slots:
    void Play() { run(&RadioProvider::play); }
    void Pause() { run(&RadioProvider::pause); }
    void PlayPause() { run(&RadioProvider::toggle); }
    void Stop() { run(&RadioProvider::stop); }
    void Next() { run(&RadioProvider::cueNext); }
    void Previous() { run(&RadioProvider::cuePrevious); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

signals:
    void Seeked(qlonglong position);

private:
    // Takes the radio's operation as a member pointer, so the one null check here covers every
    // playback call; without a radio the call does nothing.
    void run(void (RadioProvider::*operation)())
    {
        if (RadioProvider *radio = m_player->radio())
            (radio->*operation)();
    }

    MprisPlayer *m_player;
};

} // namespace

// Returns null when the bus refuses the player, and the caller then goes on without media
// controls. Otherwise `parent` owns the result.
MediaControls *createMediaControls(RadioProvider *radio, QObject *parent)
{
    auto *player = new MprisPlayer(radio, parent);
    if (!player->registerOn(QDBusConnection::sessionBus())) {
        delete player;
        return nullptr;
    }
    return player;
}

MprisPlayer::MprisPlayer(RadioProvider *radio, QObject *parent)
    : MediaControls(parent)
    , m_radio(radio)
    , m_bus(QString())
{
    // Both adaptors must be children of the player before registerOn runs, because ExportAdaptors
    // finds them among its children. They are deleted with it.
    new MprisRoot(this);
    new MprisPlayerInterface(this);
    if (radio)
        connect(radio, &RadioProvider::changed, this, &MprisPlayer::announceChanges);
}

MprisPlayer::~MprisPlayer()
{
    // An empty name means registerOn never succeeded and has left nothing registered, as when
    // createMediaControls deletes a refused player.
    if (m_serviceName.isEmpty())
        return;
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(objectPath);
}

bool MprisPlayer::registerOn(QDBusConnection bus)
{
    if (!bus.isConnected()) {
        qCInfo(lcDesktop) << "no session bus; the radio has no media keys";
        return false;
    }
    // The object goes up before the name is claimed, so a client that sees the name appear already
    // finds the player behind it.
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAdaptors)) {
        qCInfo(lcDesktop).noquote() << "the media player object was refused:" << bus.lastError().message();
        return false;
    }
    // The usual name, or one of this process's own beside a player that
    // already holds it.
    QString name = busName;
    if (!bus.registerService(name)) {
        // With process id 4242 the second name is org.mpris.MediaPlayer2.kivora.instance4242.
        name = busName + u".instance"_s + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            qCInfo(lcDesktop).noquote() << "the media player name was refused:" << bus.lastError().message();
            // Takes the object back, since the destructor skips its clean-up while m_serviceName
            // is empty.
            bus.unregisterObject(objectPath);
            return false;
        }
    }
    // Set only after both registrations succeeded: a filled m_serviceName is what lets
    // announceChanges send and the destructor unregister.
    m_bus = bus;
    m_serviceName = name;
    announceChanges(); // remembers the first values; nothing listens yet
    return true;
}

QString MprisPlayer::playbackStatus() const
{
    // Activity is tested before playing(), so "Paused" is reported only for a radio that is active
    // but not playing.
    if (!m_radio || !m_radio->isActive())
        return u"Stopped"_s;
    return m_radio->playing() ? u"Playing"_s : u"Paused"_s;
}

QVariantMap MprisPlayer::metadata() const
{
    QVariantMap map;
    if (!m_radio || !m_radio->hasPlaylist()) {
        map.insert(u"mpris:trackid"_s, QVariant::fromValue(QDBusObjectPath(kNoTrack)));
        return map;
    }
    // Article 77 becomes /org/kivora/article/77, so the track id changes with the article.
    map.insert(u"mpris:trackid"_s, QVariant::fromValue(QDBusObjectPath(
                                       u"/org/kivora/article/"_s + QString::number(m_radio->currentArticleId()))));
    map.insert(u"xesam:title"_s, m_radio->currentTitle());
    // Sound menus show the artist under the title: the article's section.
    const QString section = m_radio->currentSection();
    if (!section.isEmpty())
        map.insert(u"xesam:artist"_s, QStringList{section});
    map.insert(u"xesam:album"_s, m_radio->label());
    return map;
}

qlonglong MprisPlayer::position() const
{
    // The cast comes before the multiplication, which keeps the product in 64 bits: a position of
    // 3000000 gives 3000000000, more than a 32-bit int holds.
    return m_radio ? qlonglong(m_radio->position()) * 1000 : 0; // microseconds
}

// Whether the current article would change: not on the last one (nor
// during the closing line after it), nor before the first.
bool MprisPlayer::canGoNext() const
{
    return m_radio && m_radio->hasNextArticle();
}

bool MprisPlayer::canGoPrevious() const
{
    return m_radio && m_radio->hasPreviousArticle();
}

bool MprisPlayer::canPlay() const
{
    return m_radio && m_radio->hasPlaylist();
}

bool MprisPlayer::canPause() const
{
    return canPlay();
}

// Runs on each change of the radio and once from registerOn. If the radio goes from playing to
// paused on the same article, `changed` holds only PlaybackStatus with "Paused".
void MprisPlayer::announceChanges()
{
    const QVariantMap now{
        {u"PlaybackStatus"_s, playbackStatus()}, {u"Metadata"_s, metadata()}, {u"CanGoNext"_s, canGoNext()},
        {u"CanGoPrevious"_s, canGoPrevious()},   {u"CanPlay"_s, canPlay()},   {u"CanPause"_s, canPause()},
    };
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    // Read before m_announced is overwritten, as the very first round finds every value different
    // and must only record them.
    const bool first = m_announced.isEmpty();
    // Stored even when nothing is sent, so the next round compares with the latest state.
    m_announced = now;
    if (changed.isEmpty() || first || m_serviceName.isEmpty())
        return;
    // Position is left out: listeners follow it from the playback status.
    QDBusMessage signal
        = QDBusMessage::createSignal(objectPath, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    // The arguments PropertiesChanged requires, in order: the interface, the new values, and the
    // names of properties changed without a value, here none.
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

#include "mpris_player.moc"
