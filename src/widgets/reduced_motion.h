#pragma once

#include <QObject>
#include <QQmlEngine>
#ifndef _WIN32
#include <QDBusMessage>
#endif

// Whether the reader gets less motion: when the desktop asks for it (GNOME's
// "enable-animations" turned off, read through the desktop portal when the
// app starts and followed while it runs) or the reader chose it in the
// options (stored, read when made). Then the ticker shows one headline at a
// time without sliding and the carousel waits for the reader to move it.
class ReducedMotion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    // The reader's own choice, stored at once when set.
    Q_PROPERTY(bool chosen READ isChosen WRITE setChosen NOTIFY chosenChanged)

public:
    explicit ReducedMotion(QObject *parent = nullptr);

    bool isActive() const { return m_desktop || m_chosen; }
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

    // From the desktop's setting (and tests).
    void setActive(bool active);

signals:
    void activeChanged();
    void chosenChanged();

private:
#ifndef _WIN32
    // The portal's SettingChanged, which QtDBus delivers to a named slot only.
    Q_SLOT void onPortalSignal(const QDBusMessage &message);
#endif

    bool m_desktop = false;
    bool m_chosen = false;
};
