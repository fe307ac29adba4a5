#pragma once

#include <QObject>
#include <QQmlEngine>
#ifndef _WIN32
#include <QDBusMessage>
#endif

// Whether the reader's desktop asks for less motion: GNOME's
// "enable-animations" turned off, read through the desktop portal when the
// app starts and followed while it runs. Then the ticker stands still and
// the carousel waits for the reader to move it.
class ReducedMotion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

public:
    explicit ReducedMotion(QObject *parent = nullptr);

    bool isActive() const { return m_active; }

    // From the desktop's setting (and tests).
    void setActive(bool active);

signals:
    void activeChanged();

private:
#ifndef _WIN32
    // The portal's SettingChanged, which QtDBus delivers to a named slot only.
    Q_SLOT void onPortalSignal(const QDBusMessage &message);
#endif

    bool m_active = false;
};
