#include "state/paged_articles.h"

#include <stdexcept>

PagedArticles::PagedArticles(QObject *parent)
    : ScreenState(parent)
{
}

Api *PagedArticles::client() const
{
    // Without a site client (a view built outside the app) a load fails
    // like any other instead of crashing.
    Api *client = api();
    if (!client)
        throw std::runtime_error("no site client");
    return client;
}

QCoro::Task<void> PagedArticles::loadFirstPage(ApiArticleQuery query, bool clearFirst)
{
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
        first = co_await client()->fetchArticles(m_query);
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
    const quint64 generation = m_generation;
    QPointer<PagedArticles> self(this);
    m_loadingMore = true;
    emit changed();

    ApiArticleQuery next = m_query;
    next.page = m_page + 1;
    std::optional<Paged<Article>> more;
    try {
        more = co_await client()->fetchArticles(next);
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
