#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The app's keyboard shortcuts, as key sequences for QML Shortcut items and
// as the rows of the help sheet. A letter's shortcut also answers to the
// character its key types with the Arabic layout (Ctrl+F is also Ctrl+ب),
// since that is what a key event carries while that layout is active;
// Ctrl+1 likewise answers to Ctrl+١ of the Arabic-digits layouts.
class KeyboardShortcuts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList search READ search CONSTANT)
    Q_PROPERTY(QStringList refresh READ refresh CONSTANT)
    Q_PROPERTY(QStringList back READ back CONSTANT)
    Q_PROPERTY(QStringList playPause READ playPause CONSTANT)
    Q_PROPERTY(QStringList send READ send CONSTANT)
    Q_PROPERTY(QStringList help READ help CONSTANT)
    // The article's text size: larger, smaller, back to the default.
    Q_PROPERTY(QStringList textLarger READ textLarger CONSTANT)
    Q_PROPERTY(QStringList textSmaller READ textSmaller CONSTANT)
    Q_PROPERTY(QStringList textReset READ textReset CONSTANT)
    // [{keys, action}] in the order the help sheet lists them.
    Q_PROPERTY(QVariantList sheet READ sheet CONSTANT)

public:
    explicit KeyboardShortcuts(QObject *parent = nullptr);

    static QStringList search();
    static QStringList refresh();
    static QStringList back();
    static QStringList playPause();
    static QStringList send();
    static QStringList help();
    static QStringList textLarger();
    static QStringList textSmaller();
    static QStringList textReset();
    // Ctrl+<number>: the tab at that place (1 … 5), for the root's tabs.
    Q_INVOKABLE static QStringList tab(int number);
    static QVariantList sheet();

    // The sequences, each followed by its Arabic-layout twin when its key
    // types another character there.
    static QStringList withArabicLayout(const QStringList &sequences);
    // The character the key that types `latin` on a US keyboard types with
    // the Arabic layout; a null QChar for keys that type the same or more
    // than one character.
    static QChar arabicLayoutCharacter(QChar latin);
};
