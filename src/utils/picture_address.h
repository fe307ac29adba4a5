#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <initializer_list>
#include <optional>

// Which picture addresses the app fetches: absolute http or https addresses
// with a host, nothing else. Picture addresses come from the site and from
// people (featured images, avatars, the body's <img>); a file:, qrc: or
// data: address, a relative path or another scheme would have the app open
// local files, its own packaged resources or reach past the web on their
// say-so. Such an address counts as no picture at all: nothing is opened
// and the view shows its placeholder. Every picture place and the article
// body's renderer ask this one rule.
namespace PictureAddress {

bool isAllowed(const QString &address);

// The first candidate that may be fetched, or an empty text: a refused
// address gives way to the next one, as a missing one does.
QString firstAllowed(std::initializer_list<std::optional<QString>> candidates);

} // namespace PictureAddress

// The rule for the views; KImage asks it before it loads anything. Made
// once per engine, it also gives that engine the picture provider.
class Pictures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // No default: the engine makes it through create().
    explicit Pictures(QObject *parent);
    static Pictures *create(QQmlEngine *engine, QJSEngine *);

    Q_INVOKABLE bool isAllowed(const QString &address) const { return PictureAddress::isAllowed(address); }
    // Where KImage loads a picture from: decoded at its box's size, its
    // corners (all, or the top two) rounded by `radius` device pixels, with
    // the provider's dark shade toward the bottom when `shaded`. Empty for an
    // address that may not be fetched.
    Q_INVOKABLE QString source(const QString &address, qreal radius, bool topCornersOnly, bool shaded = false) const;
};
