#pragma once

#include "models/article.h"
#include "state/screen_state.h"

#include <QQmlEngine>
#include <QVariantList>
#include <QCoroTask>

// The reactions bar under an article: views (one counted per opening), the
// reader's own reaction out of six, the most given reactions, and shares.
// Every change shows at once and is sent afterwards; the site's answers only
// ever replace the view and share counts. The reader's reaction is
// remembered as the site counted it: a pick the site refused or never got
// is undone on the bar once the article's calls have ended.
class ReactionsBarState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Article article READ article WRITE setArticle NOTIFY articleChanged)
    Q_PROPERTY(qint64 views READ views NOTIFY changed)
    Q_PROPERTY(qint64 shares READ shares NOTIFY changed)
    Q_PROPERTY(QString viewsText READ viewsText NOTIFY changed)
    Q_PROPERTY(QString sharesText READ sharesText NOTIFY changed)
    Q_PROPERTY(QString myReaction READ myReactionText NOTIFY changed)
    Q_PROPERTY(bool optionsOpen READ optionsOpen WRITE setOptionsOpen NOTIFY changed)
    // The six options in order: {kind, emoji, label, count, mine}.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(QString triggerEmoji READ triggerEmoji NOTIFY changed)
    Q_PROPERTY(QString triggerLabel READ triggerLabel NOTIFY changed)
    // Up to three emoji, most given first; empty when nobody reacted.
    Q_PROPERTY(QString summaryEmoji READ summaryEmoji NOTIFY changed)
    Q_PROPERTY(QString summaryTotal READ summaryTotal NOTIFY changed)

public:
    struct Kind
    {
        QString key;
        QString emoji;
        QString label;
    };
    static const QList<Kind> &kinds();

    explicit ReactionsBarState(QObject *parent = nullptr);
    ~ReactionsBarState() override;

    Article article() const { return m_article; }
    // Taking the article starts the bar: the stored reaction is read and a
    // view is counted.
    void setArticle(const Article &article);

    qint64 views() const { return m_views; }
    qint64 shares() const { return m_shares; }
    QString viewsText() const;
    QString sharesText() const;
    qint64 count(const QString &kind) const { return m_counts.value(kind); }
    std::optional<QString> myReaction() const { return m_myReaction; }
    QString myReactionText() const { return m_myReaction.value_or(QString()); }
    bool optionsOpen() const { return m_optionsOpen; }
    void setOptionsOpen(bool open);
    QVariantList options() const;
    QString triggerEmoji() const;
    QString triggerLabel() const;
    QString summaryEmoji() const;
    QString summaryTotal() const;

    Q_INVOKABLE void toggleOptions() { setOptionsOpen(!m_optionsOpen); }
    Q_INVOKABLE void pick(const QString &kind) { applyPick(kind); }
    // The share sheet reports a completed share.
    Q_INVOKABLE void onShared() { onSharedTask(); }

    QCoro::Task<void> registerViewTask();
    // Shown at once; the site is told after every earlier change to the
    // same article has been answered, and what it counted is stored.
    void applyPick(QString kind);
    // The article's calls have ended with `counted` as the reader's
    // reaction on the site: a bar showing another one goes back to it.
    void followSite(qint64 id, const std::optional<QString> &counted);
    QCoro::Task<void> onSharedTask();

signals:
    void articleChanged();
    void changed();

private:
    Article m_article;
    qint64 m_views = 0;
    qint64 m_shares = 0;
    QMap<QString, qint64> m_counts;
    std::optional<QString> m_myReaction;
    bool m_optionsOpen = false;
    bool m_opened = false;
};
