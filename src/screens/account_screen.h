#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

// What the account tab computes rather than shows as given: the avatar's
// letter, the about dialog's texts and the components the app ships.
class AccountScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString slogan READ slogan CONSTANT)
    Q_PROPERTY(QString aboutLine READ aboutLine CONSTANT)
    // {name, licence, url} for each bundled component.
    Q_PROPERTY(QVariantList licences READ licences CONSTANT)

public:
    explicit AccountScreenState(QObject *parent = nullptr);

    // The first character of the name (a whole code point), "؟" for a name
    // with nothing to show.
    Q_INVOKABLE static QString initialOf(const QString &name);

    static QString appName();
    static QString version();
    static QString slogan();
    static QString aboutLine();
    static QVariantList licences();

    // The site's front page in the system browser; the outcome is not
    // reported.
    Q_INVOKABLE static void openSite();
};
