#include "state/paged_articles.h"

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
    m_loading = true;
    m_loadingMore = false; // a further page still on its way is dropped when it lands
    m_error.clear();
    if (clearFirst)
        m_items.clear();
    emit changed();

    Paged<Article> first;
    QString failure;
    try {
        first = co_await site->fetchArticles(m_query);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || generation != m_generation)
        co_return;
    if (failure.isNull()) {
        m_items.replace(first.items);
        m_page = 1;
        m_totalPages = first.totalPages;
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
        // Silent: the next scroll near the end asks for the same page again.
    }
    if (!self || generation != m_generation)
        co_return;
    if (more) {
        m_items.append(more->items);
        ++m_page;
    }
    m_loadingMore = false;
    emit changed();
}

void PagedArticles::onScroll(double offset, double maxExtent)
{
    if (offset > maxExtent - m_loadMoreDistance && !m_loadingMore && !m_loading && m_page < m_totalPages)
        loadNextPage();
}
