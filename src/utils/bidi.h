#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// Text from the site or a person set inside a line of the app's own words
// ("الآن: " and a title) goes between Unicode isolates, FIRST STRONG ISOLATE
// and POP DIRECTIONAL ISOLATE. It then takes its direction from its own
// first letter and keeps its punctuation with it: a Latin title ending in
// "!" inside an Arabic line would otherwise have the "!" jump to its far end.
namespace Bidi {

// Empty text stays empty.
QString isolate(const QString &text);

} // namespace Bidi

// The same for the views.
class BidiText : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Bidi)
    QML_SINGLETON

public:
    explicit BidiText(QObject *parent = nullptr);

    Q_INVOKABLE QString isolate(const QString &text) const { return Bidi::isolate(text); }
};
