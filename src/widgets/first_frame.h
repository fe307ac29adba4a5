#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

// Becomes `painted` once `window` has shown a frame since the watch was
// given it, and stays so. Work that the first sight of a view does not need
// (rows beyond the window's edge, the next slide) waits for it, so that the
// first frame waits only for what it shows.
class FirstFrame : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool painted READ painted NOTIFY paintedChanged)

public:
    using QObject::QObject;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool painted() const { return m_painted; }

signals:
    void windowChanged();
    void paintedChanged();

private:
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frame;
    bool m_painted = false;
};
