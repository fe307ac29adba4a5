#include "widgets/comments_section.h"

#include "services/storage.h"
#include "state/app_scope.h"
#include "state/auth_provider.h"
#include "state/draft_keeper.h"
#include "utils/format.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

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
        Storage::setCommentDraft(m_article.id, {m_commentText, m_guestName, m_guestEmail, m_replyToId, m_replyToName});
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
    // A reply stays a reply: sent on its own it would land under the article.
    if (draft->replyToId != 0) {
        m_replyToId = draft->replyToId;
        m_replyToName = draft->replyToName;
        emit replyChanged();
    }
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
    // The missing name is being given.
    setFormError({});
    emit fieldsChanged();
}

void CommentsSectionState::setGuestEmail(const QString &email)
{
    m_guestEmail = email;
    emit fieldsChanged();
}

void CommentsSectionState::setFormError(const QString &text)
{
    if (m_formError == text)
        return;
    m_formError = text;
    emit changed();
}

void CommentsSectionState::startReply(qint64 commentId)
{
    if (!m_comments || commentId == 0)
        return;
    for (const WpComment &comment : std::as_const(*m_comments)) {
        if (comment.id != commentId)
            continue;
        m_replyToId = commentId;
        m_replyToName = comment.authorName;
        emit replyChanged();
        return;
    }
}

void CommentsSectionState::cancelReply()
{
    if (m_replyToId == 0)
        return;
    m_replyToId = 0;
    m_replyToName.clear();
    emit replyChanged();
}

// The count appears once a list exists, even an empty one: unset gives the bare title, no comments
// gives "(0)", three give "(3)".
QString CommentsSectionState::header() const
{
    const QString title = QStringLiteral("التعليقات");
    if (!m_comments)
        return title;
    return title + QStringLiteral(" (") + QString::number(m_comments->size()) + QLatin1Char(')');
}

// Protection is tested first, so a protected article with closed comments reads as unavailable,
// not as closed.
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
    const bool replies = m_article.commentsOpen && available();
    for (const ThreadPlace &place : threadOrder(*m_comments)) {
        const WpComment &comment = m_comments->at(place.index);
        const Paragraphs &paragraphs = m_paragraphs.at(place.index);
        const QString text = CommentText::plainText(paragraphs);
        const QString when = arabicRelative(comment.date);
        const bool pending = comment.status == "hold"_L1;
        // What a screen reader says on reaching the comment.
        QString spoken = comment.authorName + u"، "_s + when;
        if (!place.replyTo.isEmpty())
            spoken += u"، ردًّا على "_s + place.replyTo;
        if (pending)
            spoken += u"، بانتظار المراجعة"_s;
        spoken += u": "_s + text;
        list.append(QVariantMap{{u"id"_s, comment.id},
                                {u"authorName"_s, comment.authorName},
                                {u"avatarUrl"_s, comment.authorAvatarUrlText()},
                                {u"text"_s, text},
                                {u"paragraphs"_s, CommentText::toVariant(paragraphs)},
                                {u"when"_s, when},
                                {u"pending"_s, pending},
                                {u"depth"_s, place.depth},
                                {u"replyTo"_s, place.replyTo},
                                // A comment held for moderation takes no replies yet.
                                {u"canReply"_s, replies && comment.id != 0 && !pending},
                                {u"accessibleName"_s, spoken}});
    }
    return list;
}

namespace {

// Outside the coroutines: GCC cannot keep a literal's array in their frames.
QString missingNameText()
{
    return QStringLiteral("أدخل اسمك");
}

QString refusedText(const QString &why)
{
    return QStringLiteral("تعذّر النشر: ") + why;
}

} // namespace

QList<CommentsSectionState::Paragraphs> CommentsSectionState::read(const QList<WpComment> &comments)
{
    QList<Paragraphs> read;
    read.reserve(comments.size());
    for (const WpComment &comment : comments)
        read.append(CommentText::paragraphs(comment.content));
    return read;
}

void CommentsSectionState::retry()
{
    // Cleared and announced before the request, so the old error is gone while the new attempt
    // runs.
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
        // The site's markup is read on a worker thread, as the body's is.
        QList<Paragraphs> paragraphs = co_await QtConcurrent::run(&CommentsSectionState::read, comments);
        if (!self)
            co_return;
        // A comment posted while the list was on its way is not lost with
        // the old list, nor shown twice when the site already lists it.
        for (qsizetype i = 0; i < m_posted.size(); ++i) {
            const WpComment &posted = m_posted.at(i);
            const bool listed = posted.id != 0
                                && std::any_of(comments.cbegin(), comments.cend(),
                                               [&posted](const WpComment &c) { return c.id == posted.id; });
            if (!listed) {
                comments.append(posted);
                paragraphs.append(m_postedParagraphs.at(i));
            }
        }
        m_comments = std::move(comments);
        m_paragraphs = std::move(paragraphs);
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
    // Cleared first, so that the same error given again appears anew.
    setFormError({});
    if (!signedIn && name.isEmpty()) {
        setFormError(missingNameText());
        emit message(m_formError);
        co_return;
    }
    const qint64 parent = m_replyToId;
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
            = co_await site->postComment(m_article.id, text, credentials, name, trimWhiteSpace(m_guestEmail), parent);
        if (!self)
            co_return;
        QList<WpComment> one;
        one.append(posted);
        const QList<Paragraphs> paragraphs = co_await QtConcurrent::run(&CommentsSectionState::read, std::move(one));
        if (!self)
            co_return;
        // Only what was sent is cleared: text typed meanwhile stays.
        if (trimWhiteSpace(m_commentText) == text) {
            m_commentText.clear();
            emit fieldsChanged();
        }
        // The reply is sent: the next comment is on the article again,
        // unless the reader has meanwhile chosen another one to answer.
        if (m_replyToId == parent)
            cancelReply();
        m_posted.append(posted);
        m_postedParagraphs.append(paragraphs.first());
        QList<WpComment> comments = m_comments.value_or(QList<WpComment>());
        comments.append(posted);
        m_comments = std::move(comments);
        m_paragraphs.append(paragraphs.first());
        emit changed();
        emit message(QStringLiteral("تم نشر تعليقك"));
    } catch (...) {
        if (!self)
            co_return;
        setFormError(refusedText(errorText(std::current_exception())));
        emit message(m_formError);
    }
    m_posting = false;
    emit changed();
}
