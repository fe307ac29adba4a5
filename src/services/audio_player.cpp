#include "services/audio_player.h"

#include "utils/reply_watchdog.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

// ---------------------------------------------------------------- QtAudioPlayer

QtAudioPlayer::QtAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
    , m_stallTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(kDefaultStallTimeoutMs);
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        // Whatever the silent source sends later must not sound after all.
        ++m_quiet;
        m_player->stop();
        --m_quiet;
        fail(QStringLiteral("no data"));
    });
    createPlayer();
}

void QtAudioPlayer::setStallTimeout(int ms)
{
    m_stallTimer->setInterval(ms);
}

void QtAudioPlayer::stillAlive()
{
    if (m_stallTimer->isActive())
        m_stallTimer->start();
}

QtAudioPlayer::~QtAudioPlayer()
{
    // The pipeline must let go of the buffer before it goes.
    ++m_quiet;
    m_player->stop();
    m_player->setSource(QUrl());
    delete m_buffer;
}

void QtAudioPlayer::createPlayer()
{
    QAudioDevice device;
    if (m_player) {
        // A pipeline that failed goes on reporting the failure for a while
        // ("Internal data stream error." after "Service Unavailable"), and
        // those reports would land on the next clip: it is replaced, and
        // nothing it says is heard any more.
        device = m_output->device();
        m_player->disconnect(this);
        m_player->stop();
        m_player->deleteLater();
        m_output->deleteLater();
    }
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    if (!device.isNull())
        m_output->setDevice(device);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { onMediaStatus(status); });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error error, const QString &text) { onError(error, text); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (m_quiet)
            return;
        // GStreamer may report the clip moving before it reports it loaded:
        // a clip that moves has started.
        if (position > 0 && m_playRequested) {
            m_loaded = true;
            reportStarted();
        }
        // A position that stands still while playing is no sign of life.
        if (position != m_lastPosition)
            stillAlive();
        m_lastPosition = position;
        emit positionChanged(position);
    });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        if (!m_quiet)
            emit durationChanged(duration);
    });
}

void QtAudioPlayer::unload()
{
    if (m_broken) {
        m_broken = false;
        createPlayer();
    } else {
        ++m_quiet;
        m_player->stop();
        --m_quiet;
    }
    if (m_buffer) {
        // Data requested by the decoder may still be queued for the buffer;
        // the new source set next releases it from the pipeline.
        m_buffer->deleteLater();
        m_buffer = nullptr;
    }
    m_loaded = false;
    m_stopped = false;
    ++m_clip;
    resetClip();
}

void QtAudioPlayer::resetClip()
{
    m_stallTimer->stop();
    m_lastPosition = -1;
    m_playRequested = false;
    m_startedSent = false;
    m_finished = false;
}

void QtAudioPlayer::setSource(const QUrl &url)
{
    unload();
    m_source = url;
    m_sourceData.clear();
    m_fromData = false;
    if (url.isEmpty() || !url.isValid()) {
        m_player->setSource(QUrl()); // nothing left to play
        // Reported from the event loop, like every other outcome, never from
        // inside the call.
        QTimer::singleShot(0, this, [this, clip = m_clip] {
            if (clip == m_clip)
                fail(QStringLiteral("no address"));
        });
        return;
    }
    if (m_player->source() == url) {
        // Qt ignores an address set again, and the pipeline would go on
        // from where the last run left it (at its end, a run that may never
        // report its end): the clip is loaded afresh.
        ++m_quiet;
        m_player->setSource(QUrl());
        --m_quiet;
    }
    m_player->setSource(url);
}

void QtAudioPlayer::setSourceData(const QByteArray &data, const QUrl &origin)
{
    unload();
    m_source = origin;
    m_sourceData = data;
    m_fromData = true;
    m_buffer = new QBuffer(this);
    m_buffer->setData(data);
    m_buffer->open(QIODevice::ReadOnly);
    m_player->setSourceDevice(m_buffer, origin);
}

void QtAudioPlayer::reload()
{
    // Qt's GStreamer pipeline, stopped on a compressed stream, may run the
    // clip again straight to its end without a sound: a stopped clip is
    // loaded anew instead (through an empty source, since setting the same
    // address again is ignored).
    ++m_quiet;
    m_player->setSource(QUrl());
    --m_quiet;
    if (m_fromData)
        setSourceData(m_sourceData, m_source);
    else
        setSource(m_source);
}

void QtAudioPlayer::play()
{
    if (m_stopped)
        reload();
    if (m_finished) {
        // Played again after its end (or a failure): a new run of the clip.
        m_startedSent = false;
        m_finished = false;
    }
    m_playRequested = true;
    m_stallTimer->start();
    m_player->play();
    if (m_loaded)
        reportStarted();
}

void QtAudioPlayer::pause()
{
    // A paused clip is silent by choice.
    m_stallTimer->stop();
    m_player->pause();
}

void QtAudioPlayer::stop()
{
    ++m_quiet;
    m_player->stop();
    --m_quiet;
    resetClip();
    m_stopped = true;
}

void QtAudioPlayer::setOutputDevice(const QAudioDevice &device)
{
    if (!device.isNull() && device != m_output->device())
        m_output->setDevice(device);
}

void QtAudioPlayer::onMediaStatus(int status)
{
    if (m_quiet)
        return;
    stillAlive();
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        m_loaded = true;
        if (m_playRequested)
            reportStarted();
        break;
    case QMediaPlayer::EndOfMedia:
        m_stallTimer->stop();
        if (!m_finished) {
            m_finished = true;
            emit completed();
        }
        break;
    case QMediaPlayer::InvalidMedia: fail(m_player->errorString()); break;
    default: break;
    }
}

void QtAudioPlayer::onError(int error, const QString &text)
{
    // GStreamer reports one fault several times over ("Bad Request", then
    // "Internal data stream error."): the first one counts.
    if (!m_quiet && error != QMediaPlayer::NoError)
        fail(text);
}

void QtAudioPlayer::reportStarted()
{
    if (m_startedSent || m_finished)
        return;
    m_startedSent = true;
    emit started();
}

void QtAudioPlayer::fail(const QString &reason)
{
    m_broken = true;
    m_stallTimer->stop();
    if (m_finished)
        return;
    m_finished = true;
    emit failed(reason);
}

// ---------------------------------------------------------------- ClipPrefetcher

ClipPrefetcher::ClipPrefetcher(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

void ClipPrefetcher::fetch(const QUrl &url)
{
    if (url.isEmpty() || !url.isValid())
        return;
    const auto it = m_entries.constFind(url);
    if (it != m_entries.constEnd() && it->state != State::Failed)
        return;

    Entry entry;
    send(url, entry);
    m_entries.insert(url, entry);
}

void ClipPrefetcher::send(const QUrl &url, Entry &entry)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = m_network->get(request);
    entry.reply = reply;
    entry.tooLarge = false;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, url](qint64 received, qint64) {
        if (received <= kMaxClipBytes)
            return;
        const auto it = m_entries.find(url);
        if (it != m_entries.end() && it->reply == reply)
            it->tooLarge = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { onFinished(reply, url); });
}

void ClipPrefetcher::onFinished(QNetworkReply *reply, const QUrl &url)
{
    reply->deleteLater();
    const auto it = m_entries.find(url);
    if (it == m_entries.end() || it->reply != reply)
        return; // forgotten meanwhile
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 503 && !it->retried) {
        bool number = false;
        const int wait = reply->rawHeader("Retry-After").trimmed().toInt(&number);
        if (number && wait >= 0 && wait <= kMaxRetryAfterSeconds) {
            it->retried = true;
            it->reply = nullptr;
            it->attempt = ++m_attempts;
            QTimer::singleShot(std::chrono::seconds(wait), this, [this, url, attempt = it->attempt] {
                const auto again = m_entries.find(url);
                // Forgotten, or fetched anew, meanwhile.
                if (again == m_entries.end() || again->attempt != attempt || again->reply)
                    return;
                send(url, *again);
            });
            return;
        }
    }
    const bool answered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    QByteArray body = answered ? reply->readAll() : QByteArray();
    const bool ok = answered && !body.isEmpty();
    // The transfer time-out (silence on the wire) ends a reply as a
    // cancelled one; the only other cancel here is a clip too large.
    const bool silent = reply->error() == QNetworkReply::OperationCanceledError && !it->tooLarge;
    it->reply = nullptr;
    it->state = ok ? State::Ready : State::Failed;
    it->failure = !ok && (silent || isConnectionError(reply->error())) ? AudioPlayer::Failure::Connection
                                                                       : AudioPlayer::Failure::Playback;
    if (ok)
        it->data = std::move(body);
    emit finished(url, ok);
}

ClipPrefetcher::State ClipPrefetcher::state(const QUrl &url) const
{
    const auto it = m_entries.constFind(url);
    return it == m_entries.constEnd() ? State::Absent : it->state;
}

AudioPlayer::Failure ClipPrefetcher::failure(const QUrl &url) const
{
    const auto it = m_entries.constFind(url);
    return it != m_entries.constEnd() ? it->failure : AudioPlayer::Failure::Playback;
}

QByteArray ClipPrefetcher::data(const QUrl &url) const
{
    const auto it = m_entries.constFind(url);
    return it != m_entries.constEnd() && it->state == State::Ready ? it->data : QByteArray();
}

void ClipPrefetcher::forget(const QUrl &url)
{
    const auto it = m_entries.find(url);
    if (it == m_entries.end())
        return;
    const QPointer<QNetworkReply> reply = it->reply;
    m_entries.erase(it);
    // Aborting finishes the reply at once; its entry is gone by then.
    if (reply)
        reply->abort();
}

void ClipPrefetcher::keepOnly(const QList<QUrl> &urls)
{
    QList<QPointer<QNetworkReply>> cancelled;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (urls.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->reply)
            cancelled.append(it->reply);
        it = m_entries.erase(it);
    }
    // Aborting finishes the reply at once; its entry is gone by then.
    for (const QPointer<QNetworkReply> &reply : cancelled)
        if (reply)
            reply->abort();
}
