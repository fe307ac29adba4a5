#pragma once

#include "models/article.h"
#include "state/article_list_model.h"
#include "state/screen_state.h"
#include "widgets/article_content.h"

#include <QQmlEngine>
#include <QCoroTask>

// One article in full: given loaded, or fetched by id; with up to six
// related articles of its primary category.
class ArticleScreenState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    // Set one of the two, then call start().
    Q_PROPERTY(Article article READ article WRITE setArticle NOTIFY changed)
    Q_PROPERTY(qint64 articleId MEMBER m_articleId NOTIFY changed)
    Q_PROPERTY(bool hasArticle READ hasArticle NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(ArticleListModel *related READ related CONSTANT)
    // The byline's texts: empty where a chip is absent.
    Q_PROPERTY(QString authorLabel READ authorLabel NOTIFY changed)
    Q_PROPERTY(QString dateLabel READ dateLabel NOTIFY changed)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY changed)
    Q_PROPERTY(QVariantList tags READ tags NOTIFY changed)
    Q_PROPERTY(QVariant primaryCategory READ primaryCategory NOTIFY changed)
    // The lead picture, else the card picture; empty when neither is a web
    // address (pictures are requested over http and https only).
    Q_PROPERTY(QString headerImageUrl READ headerImageUrl NOTIFY changed)
    // The body, parsed on a worker. The screen shows its loading view until
    // `showsArticle`: the article is there and its body has been parsed
    // once (a body opened later by its password is parsed in place).
    Q_PROPERTY(ArticleBlocks *body READ body CONSTANT)
    Q_PROPERTY(bool bodyReady READ bodyReady NOTIFY changed)
    Q_PROPERTY(bool showsArticle READ showsArticle NOTIFY changed)
    // Empty for a body without words and for a locked one.
    Q_PROPERTY(QString readingLabel READ readingLabel NOTIFY changed)
    // A password-protected post whose body has not been unlocked.
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool unlocking READ unlocking NOTIFY changed)
    Q_PROPERTY(QString unlockError READ unlockError NOTIFY changed)
    // Shown without the site: the stored copy, or the given article while
    // the site cannot be reached or is failing. What needs the site says so.
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    // The quiet bar's words while `offline`: out of reach, or failing.
    Q_PROPERTY(QString offlineMessage READ offlineMessage NOTIFY changed)
    // In the reader's saved articles.
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // The reader's text size: a step from the default, and the factor it
    // gives the title and the body. Kept in the preferences.
    Q_PROPERTY(int textStep READ textStep NOTIFY textStepChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY textStepChanged)
    Q_PROPERTY(bool canShrinkText READ canShrinkText NOTIFY textStepChanged)
    Q_PROPERTY(bool canGrowText READ canGrowText NOTIFY textStepChanged)

public:
    static constexpr int kRelatedAsked = 7;
    static constexpr int kRelatedShown = 6;

    explicit ArticleScreenState(QObject *parent = nullptr);

    Article article() const { return m_article.value_or(Article()); }
    void setArticle(const Article &article);
    bool hasArticle() const { return m_article.has_value(); }
    QString error() const { return m_error; }
    QString title() const;
    ArticleListModel *related() { return &m_related; }
    QString authorLabel() const;
    QString dateLabel() const;
    QString sourceLabel() const;
    QVariantList tags() const;
    QVariant primaryCategory() const;
    QString headerImageUrl() const;
    ArticleBlocks *body() { return &m_body; }
    bool bodyReady() const { return m_body.ready(); }
    bool showsArticle() const { return m_article && (m_body.ready() || m_shown); }
    QString readingLabel() const;
    bool locked() const { return m_article && m_article->contentProtected && !m_unlocked; }
    bool unlocking() const { return m_unlocking; }
    QString unlockError() const { return m_unlockError; }

    bool offline() const { return m_offline; }
    QString offlineMessage() const { return m_offlineMessage; }
    bool saved() const;
    bool canSave() const;
    int textStep() const { return m_textStep; }
    double textScale() const { return scaleFor(m_textStep); }
    bool canShrinkText() const;
    bool canGrowText() const;
    static double scaleFor(int step);

    Q_INVOKABLE void toggleSaved();
    Q_INVOKABLE void shrinkText() { setTextStep(m_textStep - 1); }
    Q_INVOKABLE void growText() { setTextStep(m_textStep + 1); }
    Q_INVOKABLE void resetText() { setTextStep(0); }
    void setTextStep(int step);

    Q_INVOKABLE void start();
    // The error view's retry: back to the loading view and fetch again.
    Q_INVOKABLE void retry();
    Q_INVOKABLE bool openSource();
    // The post on the site, in the browser.
    Q_INVOKABLE bool openOnSite();
    // Fetches the protected post again with `password`; the password is
    // sent with that one request and kept nowhere.
    Q_INVOKABLE void unlock(const QString &password) { unlockTask(password); }

    QCoro::Task<void> fetchTask();
    QCoro::Task<void> loadRelatedTask();
    QCoro::Task<void> loadTagsTask();
    QCoro::Task<void> unlockTask(QString password);

signals:
    void changed();
    void textStepChanged();

private:
    void show(const Article &article);

    std::optional<Article> m_article;
    qint64 m_articleId = 0;
    QString m_error;
    ArticleListModel m_related;
    ArticleBlocks m_body;
    std::optional<QList<Term>> m_allTags; // fetched when the embedded ones fall short
    bool m_unlocked = false;
    bool m_shown = false; // the body of the shown post has been ready once
    bool m_unlocking = false;
    QString m_unlockError;
    QString m_readingLabel;
    bool m_offline = false;
    QString m_offlineMessage;
    int m_textStep = 0;
};
