#include "screens/feed_screen.h"

FeedScreenState::FeedScreenState(QObject *parent)
    : PagedArticles(parent)
{
    // The loading view shows from the start, before load() is called.
    setLoading(true);
}

QCoro::Task<void> FeedScreenState::loadTask()
{
    ApiArticleQuery query;
    if (m_categoryId)
        query.categoryId = m_categoryId;
    if (m_tagId)
        query.tagId = m_tagId;
    if (m_authorId)
        query.authorId = m_authorId;
    return loadFirstPage(query, false);
}
