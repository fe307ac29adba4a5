#include "state/paged_articles.h"

#include "services/article_store.h"

#include <stdexcept>

PagedArticles::PagedArticles(QObject *parent)
    : ScreenState(parent)
{
}

QCoro::Task<void> PagedArticles::loadFirstPage(ApiArticleQuery query, bool clearFirst)
{
    Api *site = api();
    if (!site)
        co_return; // no site client (a view built without the app): nothing to ask
    const quint64 generation = ++m_generation;
    QPointer<PagedArticles> self(this);
    m_query = query;
    m_query.page = 1;
    m_loadingMore = false; // a further page still on its way is dropped when it lands
    m_moreFailed.invalidate();
    m_error.clear();
    if (clearFirst) {
        m_items.clear();
        m_fromStore = false;
    }
    // A stored copy on screen stays there while the site is asked.
    if (!clearFirst && (m_fromStore || (m_items.count() == 0 && showStoredFirstPage()))) {
        m_updating = true;
        m_loading = false;
    } else {
        m_loading = true;
    }
    emit changed();

    Paged<Article> first;
    QString failure;
    QString storedCopyMessage;
    try {
        first = co_await site->fetchArticles(m_query);
    } catch (...) {
        failure = errorText(std::current_exception());
        storedCopyMessage = StoredCopyMessages::forFailure(std::current_exception());
    }
    if (!self || generation != m_generation)
        co_return;
    m_updating = false;
    if (failure.isNull()) {
        m_items.replace(first.items);
        m_page = 1;
        m_totalPages = first.totalPages;
        m_fromStore = false;
        m_offline = false;
        m_offlineMessage.clear();
        keep(first.items, true);
    } else if (m_fromStore || showStoredFirstPage()) {
        // Whether the site is out of reach or failing (a proxy's 5xx page,
        // a time-out, a reply that cannot be read), the stored copy stands
        // in for the list, under a bar that says which.
        m_offline = true;
        m_offlineMessage = storedCopyMessage;
    } else {
        m_error = failure;
    }
    m_loading = false;
    emit changed();
    if (self && generation == m_generation && failure.isNull())
        firstPageLoaded();
}

QCoro::Task<void> PagedArticles::loadNextPage()
{
    Api *site = api();
    if (!site)
        co_return;
    const quint64 generation = m_generation;
    QPointer<PagedArticles> self(this);
    m_loadingMore = true;
    emit changed();

    ApiArticleQuery next = m_query;
    next.page = m_page + 1;
    std::optional<Paged<Article>> more;
    try {
        more = co_await site->fetchArticles(next);
    } catch (...) {
        // Silent: a later scroll near the end asks for the same page again.
    }
    if (!self || generation != m_generation)
        co_return;
    if (more) {
        m_moreFailed.invalidate();
        m_items.append(more->items);
        ++m_page;
        keep(more->items, false);
    } else {
        m_moreFailed.start();
    }
    m_loadingMore = false;
    emit changed();
}

void PagedArticles::onScroll(double offset, double maxExtent)
{
    // Not under a stored copy: its next page would be appended to a list
    // that the current first page is about to replace.
    if (m_moreFailed.isValid() && m_moreFailed.elapsed() < m_retryPause.count())
        return;
    if (offset > maxExtent - m_loadMoreDistance && !m_loadingMore && !m_loading && !m_fromStore
        && m_page < m_totalPages)
        loadNextPage();
}

bool PagedArticles::showStoredFirstPage()
{
    ArticleStore *store = ArticleStore::instance();
    const QString name = storedListName();
    if (!store || name.isEmpty())
        return false;
    const QList<Article> stored = store->list(name);
    if (stored.isEmpty())
        return false;
    m_items.replace(stored);
    m_page = 1;
    m_totalPages = store->listTotalPages(name);
    m_fromStore = true;
    return true;
}

void PagedArticles::keep(const QList<Article> &articles, bool firstPage)
{
    ArticleStore *store = ArticleStore::instance();
    if (!store)
        return;
    const QString name = storedListName();
    if (firstPage && !name.isEmpty())
        store->putList(name, articles, m_totalPages);
    else
        store->putArticles(articles);
}
