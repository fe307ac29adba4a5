#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

// Says a message to screen readers without moving focus. The target is an
// item with the alert role whose accessible name is the message: a screen
// reader speaks an alert when it shows, and Qt tells it so when the item's
// visibility changes. A message that changes while the item stays shown
// (the radio moving to its next title, a second error on a form, a snack
// bar shown again) would pass unheard; for those the announcer tells the
// screen reader that the alert showed once more.
class Announcer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

public:
    explicit Announcer(QObject *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    QString text() const { return m_text; }
    void setText(const QString &text);

    // The same message once more (a snack bar shown again with its text).
    Q_INVOKABLE void announce();

signals:
    void targetChanged();
    void textChanged();

private:
    void onTargetVisibleChanged();
    void fire();

    QPointer<QQuickItem> m_target;
    QString m_text;
    // Both are settled once the bindings of the change that set them have
    // run: an announcement waits for the next turn of the event loop, and
    // a show Qt itself reported in the same turn makes it unnecessary.
    bool m_pending = false;
    bool m_visibilityChanged = false;
};
