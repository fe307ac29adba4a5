/*
 * Holds the article being written, checks and sends it, and carries an unsent one over to a later
 * composer through Storage. start() reads the kept draft back, and keepDraft() runs whenever
 * DraftKeeper asks and once more on destruction. The flags m_started, m_restored and m_published
 * decide whether keepDraft() writes the stored draft, clears it or leaves it alone. The coroutines
 * resume after a network wait, so they look through a QPointer before they touch a member again.
 */
#include "screens/compose_screen.h"

#include "services/storage.h"
#include "state/app_scope.h"
#include "state/auth_provider.h"
#include "state/draft_keeper.h"
#include "utils/format.h"

ComposeScreenState::ComposeScreenState(QObject *parent)
    : ScreenState(parent)
    , m_auth(AppScope::instance()->auth())
{
    connect(DraftKeeper::instance(), &DraftKeeper::keepRequested, this, &ComposeScreenState::keepDraft);
}

ComposeScreenState::~ComposeScreenState()
{
    // The members still exist in the destructor's body, so text typed since the last keepRequested
    // is stored here.
    keepDraft();
}

QString ComposeScreenState::user() const
{
    const std::optional<Credentials> credentials = m_auth ? m_auth->credentials() : std::nullopt;
    return credentials ? credentials->username : QString();
}

void ComposeScreenState::keepDraft() const
{
    // Until start() has looked at the stored draft, nothing here may overwrite or clear it.
    if (!m_started || !Storage::isOpen())
        return;
    const bool blank = trimWhiteSpace(m_title).isEmpty() && trimWhiteSpace(m_body).isEmpty();
    if (m_published || blank) {
        // Published, or emptied by the writer: the kept draft goes. An
        // untouched screen leaves alone whatever another user kept.
        if (m_published || m_restored)
            Storage::setArticleDraft({});
        return;
    }
    Storage::setArticleDraft({user(), m_title, m_body, m_categoryId});
}

AuthProvider *ComposeScreenState::auth() const
{
    return m_auth.data();
}

void ComposeScreenState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    m_auth = auth;
    emit authChanged();
}

QString ComposeScreenState::validateTitle(const QString &text)
{
    return trimWhiteSpace(text).isEmpty() ? QStringLiteral("العنوان مطلوب") : QString();
}

QString ComposeScreenState::validateBody(const QString &text)
{
    // Spaces around the text do not count: 19 characters between blanks fail, 20 pass.
    return trimWhiteSpace(text).size() < 20 ? QStringLiteral("النص قصير جدًا") : QString();
}

QVariantList ComposeScreenState::categoriesForView() const
{
    QVariantList list;
    for (const Term &term : m_categories)
        list.append(QVariant::fromValue(term));
    return list;
}

void ComposeScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    const std::optional<Storage::ArticleDraft> draft = Storage::isOpen() ? Storage::articleDraft() : std::nullopt;
    // The draft returns only to the signed-in user who wrote it, and only into empty fields, so
    // text already there is not overwritten.
    if (draft && draft->user == user() && !user().isEmpty() && m_title.isEmpty() && m_body.isEmpty()) {
        m_title = draft->title;
        m_body = draft->body;
        m_categoryId = draft->categoryId;
        m_restored = true;
        emit fieldsChanged();
    }
    loadCategoriesTask();
}

QCoro::Task<void> ComposeScreenState::loadCategoriesTask()
{
    QPointer<ComposeScreenState> self(this);
    QList<Term> categories;
    try {
        categories = co_await api()->fetchCategories();
    } catch (...) {
        co_return; // the drop-down simply does not appear
    }
    if (!self)
        co_return;
    m_categories = std::move(categories);
    emit categoriesChanged();
}

QCoro::Task<void> ComposeScreenState::publishTask()
{
    if (m_publishing)
        co_return;
    // Both fields are checked before the early return, so both messages can show at once.
    m_titleError = validateTitle(m_title);
    m_bodyError = validateBody(m_body);
    emit changed();
    if (!m_titleError.isEmpty() || !m_bodyError.isEmpty())
        co_return;
    const std::optional<Credentials> credentials = m_auth ? m_auth->credentials() : std::nullopt;
    if (!credentials)
        co_return;
    // Set before the wait, so that a second publish() stops at the check above; a failure resets
    // it for another try.
    m_publishing = true;
    m_error.clear();
    emit changed();

    QList<qint64> categoryIds;
    if (m_categoryId > 0)
        categoryIds.append(m_categoryId);
    const QString title = trimWhiteSpace(m_title);
    const QString body = trimWhiteSpace(m_body);
    QPointer<ComposeScreenState> self(this);
    Article article;
    try {
        article = co_await api()->createPost(*credentials, title, body, categoryIds);
    } catch (...) {
        if (!self)
            co_return;
        m_error = errorText(std::current_exception());
        m_publishing = false;
        emit changed();
        co_return;
    }
    if (!self)
        co_return;
    // Must precede the signal: when the screen closes, keepDraft() then clears the stored draft
    // instead of saving the sent text again.
    m_published = true;
    // Publishing stays on: the screen is about to close.
    emit published(article);
}
