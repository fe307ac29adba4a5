#pragma once

#include "models/article.h"

#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>

// The ways of passing an article on: four social services, copying the
// link, and the system's share facility. The sheet's view calls these and
// emits `shared` when one of them counts as a completed share.
class ShareSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Article article MEMBER m_article NOTIFY articleChanged)
    // {label, color, icon, mark} of each service, in order.
    Q_PROPERTY(QVariantList channels READ channels CONSTANT)

public:
    enum Channel { WhatsApp, Facebook, X, Telegram };
    Q_ENUM(Channel)

    explicit ShareSheetState(QObject *parent = nullptr);

    static QUrl channelUrl(Channel channel, const QString &link, const QString &title);
    // Percent-encoding of a URI component: everything but ASCII letters,
    // digits and - _ . ! ~ * ' ( ) becomes %XX over UTF-8.
    static QByteArray encodeComponent(const QString &text);
    QVariantList channels() const;

    // Each returns whether the share counts (and emits `shared` then).
    Q_INVOKABLE bool openChannel(int channel);
    Q_INVOKABLE bool copyLink();
    // Hands title and link to the system's share facility; a desktop has
    // none, so the text goes to the clipboard. Returns the message to show.
    Q_INVOKABLE QString shareWithSystem();

    static QString shareText(const Article &article);

signals:
    void articleChanged();
    void shared();

private:
    Article m_article;
};
