#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>

// Whether an item can be seen at this moment: shown, in a window that is
// on screen, and with some of it inside the window and inside every
// clipping ancestor (a list's delegate kept ready beyond its edge is not).
// Asked once when something would start to animate, so that what nobody
// sees does not animate.
class ItemSight : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static bool seen(QQuickItem *item);
};
