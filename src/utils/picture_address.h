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

// The rule for the views; KImage asks it before it loads anything.
class Pictures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Pictures(QObject *parent = nullptr);

    Q_INVOKABLE bool isAllowed(const QString &address) const { return PictureAddress::isAllowed(address); }
};
