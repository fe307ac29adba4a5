/*
 * Drives the screen of one article, from loading to text size. A given article and a fetched,
 * stored or unlocked one all pass through show(), which resets what belonged to another post,
 * starts the parsing of the body and hands the article to the store. Tags and related articles
 * load afterwards in tasks of their own, and their failure leaves the article on screen. The tasks
 * are coroutines that can outlive the object, so after waiting for the site they check a QPointer
 * before touching a member.
 */
#include "screens/article_screen.h"

#include "services/article_store.h"
#include "services/storage.h"
#include "state/saved_articles.h"
#include "utils/bidi.h"
#include "utils/format.h"
#include "utils/picture_address.h"

#include <stdexcept>
#include "utils/url_launcher.h"

ArticleScreenState::ArticleScreenState(QObject *parent)
    : ScreenState(parent)
{
    // m_shown latches here once a body is ready with an article present, so a later parse of the
    // same post does not bring the loading view back.
    connect(&m_body, &ArticleBlocks::blocksChanged, this, [this] {
        m_shown = m_shown || (m_article && m_body.ready());
        emit changed();
    });
    // saved() and canSave() read the shared list directly, so its changes must be passed on for
    // the bindings to update.
    connect(SavedArticles::instance(), &SavedArticles::changed, this, &ArticleScreenState::changed);
    if (Storage::isOpen())
        m_textStep = Storage::readingTextStep();
}

void ArticleScreenState::setArticle(const Article &article)
{
    show(article);
}

// Takes over an article, whatever its origin. The same id counts as a new version of the shown
// post and keeps its fetched tags and unlocked state; another id, or the first article, starts
// afresh.
void ArticleScreenState::show(const Article &article)
{
    if (!m_article || m_article->id != article.id) {
        m_allTags.reset();
        m_unlocked = false;
        m_shown = false;
    } else {
        // Must be read before setHtml() below, while ready() still speaks of the old body.
        m_shown = m_shown || m_body.ready(); // its body as shown so far
    }
    m_article = article;
    // Markup alone does not count: a body holding only a picture has no text left after stripping
    // and gets no reading label.
    const bool words = !trimWhiteSpace(stripHtml(article.content)).isEmpty();
    m_readingLabel = words && !locked() ? article.readingLabel() : QString();
    m_body.setHtml(article.content);
    // Kept for the next start and for reading offline; a body opened with
    // its password is not written down.
    if (ArticleStore *store = ArticleStore::instance(); store && !m_unlocked)
        store->markRead(article);
    emit changed();
}

void ArticleScreenState::start()
{
    // Both tasks are started without being awaited, so neither holds up the other or the article.
    if (m_article) { // a given article is shown as it is, not fetched again
        loadTagsTask();
        loadRelatedTask();
    } else {
        fetchTask();
    }
}

void ArticleScreenState::retry()
{
    // Signalled before fetching, as fetchTask() itself signals only once it has an outcome.
    m_error.clear();
    emit changed();
    fetchTask();
}

// Ends in one of three ways: the fetched article with its extras, an article shown as offline, or
// an error text. The offline way returns early and asks for neither tags nor related articles.
QCoro::Task<void> ArticleScreenState::fetchTask()
{
    QPointer<ArticleScreenState> self(this);
    Api *site = api();
    if (!site) {
        m_error = errorText(std::make_exception_ptr(std::runtime_error("no site client")));
        emit changed();
        co_return;
    }
    try {
        Article fetched = co_await site->fetchArticle(m_articleId);
        if (!self)
            co_return;
        m_offline = false;
        m_offlineMessage.clear();
        show(fetched);
    } catch (...) {
        if (!self)
            co_return;
        if (!isSiteRefusal(std::current_exception())) {
            // Out of reach or failing: the article as shown or as stored.
            // A post the site says is gone or not for this reader is not
            // brought back from the store.
            ArticleStore *store = ArticleStore::instance();
            // The store is asked only when nothing is on screen yet; an article already shown
            // stays as it is. Either way m_article is then set and the offline branch below
            // applies.
            std::optional<Article> stored;
            if (!m_article && store)
                stored = store->article(m_articleId);
            if (stored)
                show(*stored);
            if (m_article) {
                m_offline = true;
                m_offlineMessage = StoredCopyMessages::forFailure(std::current_exception());
                emit changed();
                co_return;
            }
        }
        m_error = errorText(std::current_exception());
        emit changed();
        co_return;
    }
    // Tags run alongside, while the related articles are awaited, so this task finishes with them.
    loadTagsTask();
    co_await loadRelatedTask();
}

// Embedded terms stop at ten per taxonomy: a post with 14 tag ids and 10 embedded tags leads to a
// request, one with 10 of each does not.
QCoro::Task<void> ArticleScreenState::loadTagsTask()
{
    // Only when the post names more tags than came embedded: one request.
    if (!m_article || m_article->tagIds.size() <= m_article->tags().size())
        co_return;
    QPointer<ArticleScreenState> self(this);
    const qint64 shownId = m_article->id;
    Api *site = api();
    if (!site)
        co_return;
    try {
        QList<Term> all = co_await site->fetchPostTags(shownId);
        // Another article may have been shown during the wait; its tags must not be replaced by
        // these.
        if (!self || !m_article || m_article->id != shownId)
            co_return;
        // Removed before the sizes are compared, or categories would count as tags and be listed
        // among them.
        all.removeIf([](const Term &term) { return term.isCategory(); });
        // A reply no longer than the embedded list brings nothing, so the embedded tags stay in
        // use.
        if (all.size() > m_article->tags().size()) {
            m_allTags = std::move(all);
            emit changed();
        }
    } catch (...) {
        // Silent: the embedded tags stay.
    }
}

QCoro::Task<void> ArticleScreenState::unlockTask(QString password)
{
    // A second request while one is running is ignored.
    if (!m_article || m_unlocking)
        co_return;
    if (password.isEmpty()) {
        m_unlockError = QStringLiteral("أدخل كلمة المرور");
        emit changed();
        co_return;
    }
    QPointer<ArticleScreenState> self(this);
    const qint64 shownId = m_article->id;
    Api *site = api();
    if (!site)
        co_return;
    // Set only after the check for a site client, since that early return would leave it on. Every
    // path below that still has the object turns it off again.
    m_unlocking = true;
    m_unlockError.clear();
    emit changed();
    try {
        Article opened = co_await site->fetchArticle(shownId, password);
        if (!self)
            co_return;
        m_unlocking = false;
        // Must come before show(), which keeps the flag for the same id and reads it twice: for
        // the reading label, and to keep the opened body out of the store.
        m_unlocked = true;
        show(opened);
    } catch (const ApiException &failure) {
        if (!self)
            co_return;
        m_unlocking = false;
        // The post is there: a refusal means the password is wrong (the
        // site's own words for it may not be Arabic).
        const bool refused
            = failure.message() != ApiMessages::connection && failure.message() != ApiMessages::unexpected;
        m_unlockError = refused ? QStringLiteral("كلمة المرور غير صحيحة.") : failure.message();
        emit changed();
    } catch (...) {
        if (!self)
            co_return;
        m_unlocking = false;
        m_unlockError = errorText(std::current_exception());
        emit changed();
    }
}

QCoro::Task<void> ArticleScreenState::loadRelatedTask()
{
    if (!m_article)
        co_return;
    const std::optional<Term> category = m_article->primaryCategory();
    if (!category)
        co_return;
    QPointer<ArticleScreenState> self(this);
    const qint64 shownId = m_article->id;
    ApiArticleQuery query;
    query.categoryId = category->id;
    // One more than is shown, because the article itself may be among the results: 7 less itself
    // leaves 6. When it is not among them, the loop stops at the sixth.
    query.perPage = kRelatedAsked;
    Api *site = api();
    if (!site)
        co_return;
    try {
        const Paged<Article> page = co_await site->fetchArticles(query);
        if (!self)
            co_return;
        QList<Article> related;
        for (const Article &candidate : page.items) {
            if (candidate.id != shownId)
                related.append(candidate);
            if (related.size() == kRelatedShown)
                break;
        }
        m_related.replace(related);
    } catch (...) {
        // The related section stays absent; with the site out of reach or
        // failing the screen says it is reading without it.
        if (self && !isSiteRefusal(std::current_exception()) && !m_offline) {
            m_offline = true;
            m_offlineMessage = StoredCopyMessages::forFailure(std::current_exception());
            emit changed();
        }
    }
}

QString ArticleScreenState::title() const
{
    if (m_article)
        if (const auto category = m_article->primaryCategory())
            return category->name;
    return QStringLiteral("مقال");
}

QString ArticleScreenState::authorLabel() const
{
    // Without a real author id the chip would open a feed of every article.
    if (!m_article || m_article->authorName.isEmpty() || m_article->authorId <= 0)
        return QString();
    // The name may run in the other direction than the Arabic around it; isolating it keeps the
    // two from reordering each other.
    return QStringLiteral("بقلم ") + Bidi::isolate(m_article->authorName);
}

QString ArticleScreenState::dateLabel() const
{
    return m_article ? arabicDate(m_article->date) : QString();
}

QString ArticleScreenState::sourceLabel() const
{
    if (!m_article || !m_article->sourceUrl)
        return QString();
    const QString name = m_article->sourceName ? Bidi::isolate(*m_article->sourceName) : QStringLiteral("الأصل");
    return QStringLiteral("المصدر: ") + name + QStringLiteral(" ↗");
}

QVariantList ArticleScreenState::tags() const
{
    QVariantList list;
    // The fetched list replaces the embedded one whole; the two are not merged.
    if (m_article)
        for (const Term &tag : m_allTags.value_or(m_article->tags()))
            list.append(QVariant::fromValue(tag));
    return list;
}

QVariant ArticleScreenState::primaryCategory() const
{
    if (m_article)
        if (const auto category = m_article->primaryCategory())
            return QVariant::fromValue(*category);
    // An invalid QVariant, which QML sees as undefined.
    return {};
}

QString ArticleScreenState::headerImageUrl() const
{
    if (!m_article)
        return {};
    return PictureAddress::firstAllowed({m_article->leadImageUrl, m_article->cardImageUrl});
}

QString ArticleScreenState::readingLabel() const
{
    return m_readingLabel;
}

bool ArticleScreenState::openOnSite()
{
    return m_article && UrlLauncher::instance()->open(m_article->link);
}

bool ArticleScreenState::openSource()
{
    return m_article && m_article->sourceUrl && UrlLauncher::instance()->open(*m_article->sourceUrl);
}

bool ArticleScreenState::saved() const
{
    return m_article && SavedArticles::instance()->isSaved(m_article->id);
}

bool ArticleScreenState::canSave() const
{
    // An article with id 0 cannot be saved, as saved() looks articles up by id.
    return m_article && m_article->isValid() && SavedArticles::instance()->available();
}

// Signals nothing itself; the view updates through the SavedArticles connection made in the
// constructor.
void ArticleScreenState::toggleSaved()
{
    if (m_article)
        SavedArticles::instance()->toggle(*m_article);
}

namespace {
// Title and body grow by these factors, one per step from -2 to +4.
constexpr double kTextScales[] = {0.85, 0.92, 1.0, 1.12, 1.25, 1.4, 1.6};
} // namespace

// Clamps first, so any step gives a factor. With steps from -2 to 4, step 0 reads index 2 (1.0)
// and step 9 becomes 4, index 6 (1.6). The table needs one entry for each step between the Storage
// limits.
double ArticleScreenState::scaleFor(int step)
{
    const int clamped = std::clamp(step, Storage::minReadingTextStep, Storage::maxReadingTextStep);
    return kTextScales[clamped - Storage::minReadingTextStep];
}

bool ArticleScreenState::canShrinkText() const
{
    return m_textStep > Storage::minReadingTextStep;
}

bool ArticleScreenState::canGrowText() const
{
    return m_textStep < Storage::maxReadingTextStep;
}

void ArticleScreenState::setTextStep(int step)
{
    // Clamped before the comparison, so growing at the largest step returns early, with no write
    // and no signal.
    step = std::clamp(step, Storage::minReadingTextStep, Storage::maxReadingTextStep);
    if (step == m_textStep)
        return;
    m_textStep = step;
    // Without open storage the new size still applies, but only to this object.
    if (Storage::isOpen())
        Storage::setReadingTextStep(step);
    emit textStepChanged();
}
