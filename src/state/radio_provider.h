#pragma once

#include "models/article.h"
#include "services/audio_player.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <optional>

class ClipPrefetcher;
class QMediaDevices;
class QTimer;

// One spoken piece of one article.
struct RadioSegment
{
    qint64 articleId = 0;
    QString title;   // the article's title as given, shown while the piece plays
    QString text;    // what is spoken: one result of TtsService::chunk
    QString section; // the article's section, for the desktop's player controls

    bool operator==(const RadioSegment &) const = default;
};

// The radio: a playlist of spoken segments made from articles' titles and
// excerpts, played one after another through the site's speech action, with
// a chime where the playlist moves on to another article and a closing line
// after the last segment. One instance lives for the whole run; every view of
// the radio reads it and is refreshed on changed().
//
// changed() is the one notification of the radio's state; every property
// below is announced through it.
class RadioProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The radio is created once at start-up and shared.")

    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY changed)
    Q_PROPERTY(qint64 currentArticleId READ currentArticleId NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool isActive READ isActive NOTIFY changed)
    Q_PROPERTY(bool hasPlaylist READ hasPlaylist NOTIFY changed)
    Q_PROPERTY(int articleCount READ articleCount NOTIFY changed)
    Q_PROPERTY(int currentArticleIndex READ currentArticleIndex NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY progressChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY progressChanged)
    Q_PROPERTY(QString voice READ voice NOTIFY changed)
    // Why the radio stopped by itself, for the mini bar: the connection
    // message once the site could not be reached for a clip. Empty
    // otherwise; cleared by the next start and by stop().
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // [{id, label}] for the voice picker, in the order offered.
    Q_PROPERTY(QVariantList voices READ voicesForQml CONSTANT)

public:
    struct Voice
    {
        QString id;
        QString label;
    };

    // The voices offered to the listener, in order.
    static const QList<Voice> &voices();
    // The Arabic label of a voice id; empty for an unknown id.
    static QString voiceLabel(const QString &id);

    static const QString defaultVoice; // "ar-EG-SalmaNeural"
    static const QString defaultLabel; // "راديو كيفورا"
    static const QString oneNewLabel;  // "خبر جديد"
    static const QString manyNewLabel; // "أخبار جديدة"
    static const QString closingLine;  // "انتهت النشرة"
    static const QUrl chimeSource;     // the packaged chime

    struct Options
    {
        // Taken over by the radio. Null: a Qt Multimedia player.
        AudioPlayer *speechPlayer = nullptr;
        AudioPlayer *chimePlayer = nullptr;
        // The voice to start with. Unset: the stored one (Storage must be open).
        std::optional<QString> voice;
        // The longest wait for the chime between articles.
        std::chrono::milliseconds chimeTimeout{3000};
        // Fetch the next clip while the current one plays.
        bool prefetch = true;
    };

    explicit RadioProvider(QObject *parent = nullptr);
    explicit RadioProvider(Options options, QObject *parent = nullptr);
    ~RadioProvider() override;

    QString label() const { return m_label; }
    QString currentTitle() const;
    qint64 currentArticleId() const; // 0 without a playlist
    QString currentSection() const;  // the current article's section; empty without one
    bool playing() const { return m_playing; }
    bool loading() const { return m_loading; }
    bool isActive() const { return m_active && !m_segments.isEmpty(); }
    bool hasPlaylist() const { return !m_segments.isEmpty(); }
    int articleCount() const { return int(articleIds().size()); }
    int currentArticleIndex() const;
    int index() const { return m_index; }
    int segmentCount() const { return int(m_segments.size()); }
    double progress() const;
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    QString voice() const { return m_voice; }
    QString failure() const { return m_failure; }
    const QList<RadioSegment> &segments() const { return m_segments; }
    // Whether another article follows the current one, or comes before it.
    bool hasNextArticle() const;
    bool hasPreviousArticle() const;
    // The distinct article ids of the playlist, in order of first appearance.
    QList<qint64> articleIds() const;

    // The playlist's segments for these articles: title, then ". " and the
    // excerpt when there is one, cut for speech. Articles with a blank title
    // give none.
    static QList<RadioSegment> segmentsFor(const QList<Article> &articles);

    // Replaces the playlist (from its first segment) without touching playback.
    void loadPlaylist(const QList<Article> &articles, const QString &label);
    Q_INVOKABLE void loadPlaylist(const QVariantList &articles, const QString &label);
    // Newly published articles, to be heard next (while playing) or at once.
    // An article already in the playlist is never added a second time:
    // while playing, one already reached is left where it was and one still
    // ahead is moved up; otherwise it is moved to the front with the others.
    void readNewArticles(const QList<Article> &articles);
    Q_INVOKABLE void readNewArticles(const QVariantList &articles);
    // Starts that article from its first segment; an unknown id changes nothing.
    Q_INVOKABLE void playArticleId(qint64 id);

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // The next or previous article for a remote control: while playing as
    // next() and previous(); paused or stopped, the radio stays so, with
    // that article's start current. No article that way: nothing changes.
    void cueNext();
    void cuePrevious();
    // Changes and stores the voice; a segment being spoken starts again in it.
    Q_INVOKABLE void setVoice(const QString &voice);
    // Releases both players; the radio does nothing afterwards.
    Q_INVOKABLE void dispose();

signals:
    void changed();
    // Position, duration and progress: several times a second while
    // speaking, so only what shows them listens. Also sent with every
    // `changed`, which may reset them.
    void progressChanged();

private:
    enum class Clip { None, Segment, Closing };

    QVariantList voicesForQml() const;
    static QList<Article> articlesFrom(const QVariantList &list);

    void configureAudioSession();
    void playCurrent();
    void advance();
    void playSeparator();
    void playClosing();
    void jumpArticle(int step);
    void cueArticle(int step);
    void halt();

    void startSpeech(Clip kind, const QUrl &url);
    void loadSpeech(const QUrl &url, bool fromData);
    void onPrefetched(const QUrl &url, bool ok);
    void onSpeechStarted();
    void onSpeechCompleted();
    void onSpeechFailed(const QString &reason, AudioPlayer::Failure kind);
    void clipFailed(AudioPlayer::Failure kind);
    void abandonPausedStart();
    void cancelChime();
    void finishChime();
    void prefetchAhead();
    QUrl segmentUrl(int index) const;
    void abandonSpeech();

    AudioPlayer *m_player = nullptr;
    AudioPlayer *m_chimePlayer = nullptr;
    ClipPrefetcher *m_prefetcher = nullptr;
    QMediaDevices *m_devices = nullptr;
    QTimer *m_chimeTimer = nullptr;
    bool m_disposed = false;

    QList<RadioSegment> m_segments;
    int m_index = 0;
    bool m_playing = false;
    bool m_loading = false;
    bool m_active = false;
    bool m_ended = false;
    QString m_voice;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    QString m_label;
    QString m_failure;

    // The clip the speech player was last given, and how far it got.
    Clip m_clip = Clip::None;
    QUrl m_clipUrl;
    bool m_clipFromData = false;
    bool m_clipStarted = false;
    bool m_awaitingFetch = false; // its bytes are still on their way
    quint64 m_start = 0;          // counts starts and abandons of clips

    // Anything that changes the radio's course (a start, stop, pause or
    // jump) counts up, so that a chime ending late knows it was overtaken.
    quint64 m_course = 0;
    quint64 m_chimeCourse = 0;
    bool m_chimeWaiting = false;
};
