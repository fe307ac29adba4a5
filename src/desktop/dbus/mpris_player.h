#pragma once

#include "desktop/media_controls.h"

#include <QDBusConnection>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class RadioProvider;

// The radio as an MPRIS media player (org.mpris.MediaPlayer2 and its Player
// interface) on the session bus, so that media keys and the desktop's sound
// menu play, pause, skip and stop it and show the current article: its
// title, its section and the radio's programme label.
class MprisPlayer : public MediaControls
{
    Q_OBJECT

public:
    static const QString objectPath; // "/org/mpris/MediaPlayer2"
    static const QString busName;    // "org.mpris.MediaPlayer2.kivora"

    explicit MprisPlayer(RadioProvider *radio, QObject *parent = nullptr);
    ~MprisPlayer() override;

    // Publishes the player on `bus` under busName, or under a name of its
    // own process when another holds that one. False (and logged) when the
    // bus refuses.
    bool registerOn(QDBusConnection bus);
    // The bus name taken; empty before registerOn succeeded.
    QString serviceName() const { return m_serviceName; }

    RadioProvider *radio() const { return m_radio; }

    // The values of the Player interface, as the desktop reads them.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;

private:
    // Announces the Player values that changed since the last announcement.
    void announceChanges();

    QPointer<RadioProvider> m_radio;
    QDBusConnection m_bus;
    QString m_serviceName;
    QVariantMap m_announced;
};
