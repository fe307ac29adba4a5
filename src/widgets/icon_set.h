#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

// Outlines of the Material icons the views draw (KIcon), on a 24 by 24 grid,
// named "<icon>_<style>" as in "home_outlined" or "schedule_round".
class Icons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Icons(QObject *parent = nullptr);

    // The SVG path data; an empty text for no name, and for an unknown one,
    // with a warning.
    Q_INVOKABLE static QString path(const QString &name);
    static QStringList names();
};
