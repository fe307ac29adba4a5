#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QQuickItem>

// A transient message bar that outlives the screen asking for it: a screen
// that closes itself right after its success ("تم نشر مقالك") cannot host
// the bar, since everything it creates goes with it.
class MessageBar : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit MessageBar(QObject *parent = nullptr);

    // Shows `text` for `milliseconds` at the bottom of `from`'s window; the
    // bar belongs to the window and removes itself once closed.
    Q_INVOKABLE static void show(QQuickItem *from, const QString &text, int milliseconds = 4000);
};
