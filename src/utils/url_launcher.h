#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <functional>

// Opens addresses in the system's own applications (the browser, the mail
// client). Only http, https and mailto addresses are opened: anything else
// (file:, javascript:, custom schemes from the site's HTML) is ignored. A
// mailto address is rebuilt from its recipients, subject and text alone.
class UrlLauncher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using Opener = std::function<bool(const QUrl &)>;

    static UrlLauncher *instance();
    static UrlLauncher *create(QQmlEngine *, QJSEngine *);

    static bool isAllowed(const QUrl &url);
    // A mailto address as it is handed on: its recipients, subject and
    // text alone (no attachment, copies or other headers). Invalid when it
    // is no mailto address or a malformed one.
    static QUrl mailAddress(const QUrl &url);
    // Returns whether the address was handed to an application.
    Q_INVOKABLE bool open(const QString &address);
    bool open(const QUrl &url);

    // Replaces the system call (tests record what would be opened).
    void setOpener(Opener opener) { m_opener = std::move(opener); }

private:
    explicit UrlLauncher(QObject *parent = nullptr);
    Opener m_opener;
};
