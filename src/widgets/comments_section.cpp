#include "widgets/comments_section.h"

#include "services/storage.h"
#include "state/app_scope.h"
#include "state/auth_provider.h"
#include "state/draft_keeper.h"
#include "utils/format.h"

#include <algorithm>
#include <stdexcept>

CommentsSectionState::CommentsSectionState(QObject *parent)
    : ScreenState(parent)
    , m_auth(AppScope::instance()->auth())
{
    connect(DraftKeeper::instance(), &DraftKeeper::keepRequested, this, &CommentsSectionState::keepDraft);
}

CommentsSectionState::~CommentsSectionState()
{
    keepDraft();
}

void CommentsSectionState::setArticle(const Article &article)
{
    const bool another = article.id != m_article.id;
    if (another)
        keepDraft();
    m_article = article;
    emit articleChanged();
    if (another)
        restoreDraft();
}

void CommentsSectionState::keepDraft() const
{
    // Stored as it stands: a comment sent or wiped leaves no draft behind.
    if (m_article.id != 0 && Storage::isOpen())
        Storage::setCommentDraft(m_article.id, {m_commentText, m_guestName, m_guestEmail});
}

void CommentsSectionState::restoreDraft()
{
    if (m_article.id == 0 || !Storage::isOpen() || !trimWhiteSpace(m_commentText).isEmpty())
        return;
    const std::optional<Storage::CommentDraft> draft = Storage::commentDraft(m_article.id);
    if (!draft)
        return;
    m_commentText = draft->text;
    // The guest's own name and e-mail, as typed here, win over the draft's.
    if (m_guestName.isEmpty())
        m_guestName = draft->name;
    if (m_guestEmail.isEmpty())
        m_guestEmail = draft->email;
    emit fieldsChanged();
}

AuthProvider *CommentsSectionState::auth() const
{
    return m_auth.data();
}

void CommentsSectionState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    m_auth = auth;
    emit authChanged();
}

void CommentsSectionState::setCommentText(const QString &text)
{
    m_commentText = text;
    emit fieldsChanged();
}

void CommentsSectionState::setGuestName(const QString &name)
{
    m_guestName = name;
    emit fieldsChanged();
}

void CommentsSectionState::setGuestEmail(const QString &email)
{
    m_guestEmail = email;
    emit fieldsChanged();
}

QString CommentsSectionState::header() const
{
    const QString title = QStringLiteral("التعليقات");
    if (!m_comments)
        return title;
    return title + QStringLiteral(" (") + QString::number(m_comments->size()) + QLatin1Char(')');
}

QString CommentsSectionState::emptyText() const
{
    if (!available())
        return QStringLiteral("التعليقات غير متاحة لهذا المقال.");
    if (!m_article.commentsOpen)
        return QStringLiteral("التعليقات مغلقة على هذا المقال.");
    return QStringLiteral("لا توجد تعليقات بعد. كن أول المعلّقين.");
}

QVariantList CommentsSectionState::commentsForView() const
{
    QVariantList list;
    if (!m_comments)
        return list;
    for (const WpComment &comment : *m_comments)
        list.append(QVariantMap{{QStringLiteral("authorName"), comment.authorName},
                                {QStringLiteral("avatarUrl"), comment.authorAvatarUrlText()},
                                {QStringLiteral("text"), stripHtml(comment.content)},
                                {QStringLiteral("when"), arabicRelative(comment.date)},
                                {QStringLiteral("pending"), comment.status == QLatin1String("hold")}});
    return list;
}

void CommentsSectionState::retry()
{
    m_error.clear();
    emit changed();
    loadTask();
}

QCoro::Task<void> CommentsSectionState::loadTask()
{
    QPointer<CommentsSectionState> self(this);
    const qint64 id = m_article.id;
    if (!available())
        co_return; // the site answers only with the post's password
    Api *site = api();
    if (!site)
        co_return; // no site client (a view built without the app): nothing to ask
    try {
        QList<WpComment> comments = co_await site->fetchComments(id);
        if (!self)
            co_return;
        // A comment posted while the list was on its way is not lost with
        // the old list, nor shown twice when the site already lists it.
        for (const WpComment &posted : std::as_const(m_posted)) {
            const bool listed = posted.id != 0
                                && std::any_of(comments.cbegin(), comments.cend(),
                                               [&posted](const WpComment &c) { return c.id == posted.id; });
            if (!listed)
                comments.append(posted);
        }
        m_comments = std::move(comments);
    } catch (...) {
        if (!self)
            co_return;
        m_error = errorText(std::current_exception());
    }
    emit changed();
}

QCoro::Task<void> CommentsSectionState::submitTask()
{
    QPointer<CommentsSectionState> self(this);
    if (m_posting)
        co_return; // one comment at a time
    const QString text = trimWhiteSpace(m_commentText);
    if (text.isEmpty())
        co_return;
    const bool signedIn = m_auth && m_auth->isAuthenticated();
    const QString name = trimWhiteSpace(m_guestName);
    if (!signedIn && name.isEmpty()) {
        emit message(QStringLiteral("أدخل اسمك"));
        co_return;
    }
    m_posting = true;
    emit changed();

    // Posts with whatever credentials the sign-in state holds (none for a
    // guest); the client sends the guest's name and e-mail only then.
    const std::optional<Credentials> credentials = m_auth ? m_auth->credentials() : std::nullopt;
    try {
        Api *site = api();
        if (!site)
            throw std::runtime_error("no site client");
        const WpComment posted
            = co_await site->postComment(m_article.id, text, credentials, name, trimWhiteSpace(m_guestEmail));
        if (!self)
            co_return;
        // Only what was sent is cleared: text typed meanwhile stays.
        if (trimWhiteSpace(m_commentText) == text) {
            m_commentText.clear();
            emit fieldsChanged();
        }
        m_posted.append(posted);
        QList<WpComment> comments = m_comments.value_or(QList<WpComment>());
        comments.append(posted);
        m_comments = std::move(comments);
        emit changed();
        emit message(QStringLiteral("تم نشر تعليقك"));
    } catch (...) {
        if (!self)
            co_return;
        emit message(QStringLiteral("تعذّر النشر: ") + errorText(std::current_exception()));
    }
    m_posting = false;
    emit changed();
}
