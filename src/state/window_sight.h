#pragma once

#include <QObject>
#include <QQmlEngine>

// Whether the app's window lies wholly under other windows, as far as the
// windowing system tells (an X server without a compositor does; with a
// compositor every window counts as in sight). What moves by itself stops
// while the window is covered, as it does while the window is minimised.
class WindowSight : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool covered READ covered NOTIFY coveredChanged)

public:
    static WindowSight *instance();
    static WindowSight *create(QQmlEngine *, QJSEngine *);

    bool covered() const { return m_covered; }
    void setCovered(bool covered);

signals:
    void coveredChanged();

private:
    explicit WindowSight(QObject *parent = nullptr);

    bool m_covered = false;
};
