/*
 * Turns submitted text into a first-page query. Blank text returns a finished task before any
 * state changes, so the last query stays.
 */
#include "screens/search_screen.h"

#include "utils/format.h"

SearchScreenState::SearchScreenState(QObject *parent)
    : PagedArticles(parent)
{
}

QCoro::Task<void> SearchScreenState::searchTask(QString text)
{
    const QString trimmed = trimWhiteSpace(text);
    if (trimmed.isEmpty())
        return []() -> QCoro::Task<void> { co_return; }();
    m_query = trimmed;
    m_searched = true;
    ApiArticleQuery query;
    query.search = trimmed;
    return loadFirstPage(query, true);
}
