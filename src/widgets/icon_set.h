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

    // The SVG path data, or an empty text for an unknown name.
    Q_INVOKABLE static QString path(const QString &name);
    static QStringList names();
};
