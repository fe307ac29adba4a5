#pragma once

#include "models/article.h"
#include "models/comment.h"
#include "state/screen_state.h"
#include "widgets/comment_text.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QCoroTask>

class AuthProvider;

// The comments under an article: loaded once, threaded as the site shows
// them (replies under the comment they answer, oldest first at each level),
// and a composer that posts as the signed-in user or as a named guest, on
// the article or in reply to one comment. What the
// reader typed is kept when posting fails, and an unsent comment outlives
// the section and the run (DraftKeeper): the next section for that article
// starts with it.
class CommentsSectionState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Article article READ article WRITE setArticle NOTIFY articleChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool posting READ posting NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    // False for a password-protected post: its comments are not loaded.
    Q_PROPERTY(bool available READ available NOTIFY articleChanged)
    // The line shown in place of an empty list.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY articleChanged)
    // In thread order: {id, authorName, avatarUrl, text (plain, paragraphs
    // apart by a blank line), paragraphs ([{text, links: [{start, length,
    // href}]}]), when (relative), pending, depth (0 to kMaxThreadDepth),
    // replyTo (whom a reply beyond the last level answers, else empty),
    // canReply, accessibleName}
    Q_PROPERTY(QVariantList comments READ commentsForView NOTIFY changed)
    // The comment being answered (0: a comment on the article) and its author.
    Q_PROPERTY(qint64 replyToId READ replyToId NOTIFY replyChanged)
    Q_PROPERTY(QString replyToName READ replyToName NOTIFY replyChanged)
    // Why the last send did not go (no name, the site refused); empty
    // otherwise. Shown beside the composer and read out when it appears.
    Q_PROPERTY(QString formError READ formError NOTIFY changed)
    Q_PROPERTY(QString commentText MEMBER m_commentText NOTIFY fieldsChanged)
    Q_PROPERTY(QString guestName MEMBER m_guestName NOTIFY fieldsChanged)
    Q_PROPERTY(QString guestEmail MEMBER m_guestEmail NOTIFY fieldsChanged)

public:
    explicit CommentsSectionState(QObject *parent = nullptr);
    ~CommentsSectionState() override;

    Article article() const { return m_article; }
    void setArticle(const Article &article);
    AuthProvider *auth() const;
    void setAuth(AuthProvider *auth);

    bool loaded() const { return m_comments.has_value(); }
    const std::optional<QList<WpComment>> &comments() const { return m_comments; }
    QString error() const { return m_error; }
    bool posting() const { return m_posting; }
    QString header() const;
    bool available() const { return !m_article.contentProtected; }
    QString emptyText() const;
    QVariantList commentsForView() const;
    QString commentText() const { return m_commentText; }
    qint64 replyToId() const { return m_replyToId; }
    QString replyToName() const { return m_replyToName; }
    QString formError() const { return m_formError; }
    void setCommentText(const QString &text);
    void setGuestName(const QString &name);
    void setGuestEmail(const QString &email);

    Q_INVOKABLE void load() { loadTask(); }
    // The error view's retry.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void submit() { submitTask(); }
    // The next comment sent answers this one (one of the list's ids).
    Q_INVOKABLE void startReply(qint64 commentId);
    Q_INVOKABLE void cancelReply();

    QCoro::Task<void> loadTask();
    QCoro::Task<void> submitTask();

signals:
    void articleChanged();
    void authChanged();
    void changed();
    void fieldsChanged();
    void replyChanged();
    // A transient message for the message bar.
    void message(const QString &text);

private:
    using Paragraphs = QList<CommentText::Paragraph>;
    static QList<Paragraphs> read(const QList<WpComment> &comments);
    void setFormError(const QString &text);
    void keepDraft() const;
    void restoreDraft();

    Article m_article;
    QPointer<AuthProvider> m_auth;
    std::optional<QList<WpComment>> m_comments;
    QList<Paragraphs> m_paragraphs; // one entry per comment
    // The comments posted from this section, kept so that a list loaded
    // afterwards (which may or may not hold them) still shows each once.
    QList<WpComment> m_posted;
    QList<Paragraphs> m_postedParagraphs;
    qint64 m_replyToId = 0;
    QString m_replyToName;
    QString m_formError;
    QString m_error;
    bool m_posting = false;
    QString m_commentText;
    QString m_guestName;
    QString m_guestEmail;
};
