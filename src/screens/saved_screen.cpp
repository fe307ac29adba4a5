/*
 * Holds no list of its own: reads and removals go to the shared SavedArticles, whose change signal
 * it relays.
 */
#include "screens/saved_screen.h"

#include "state/saved_articles.h"

SavedScreenState::SavedScreenState(QObject *parent)
    : QObject(parent)
{
    // This one relayed signal makes QML bindings reread both empty and available.
    connect(SavedArticles::instance(), &SavedArticles::changed, this, &SavedScreenState::changed);
}

ArticleListModel *SavedScreenState::items()
{
    return SavedArticles::instance()->items();
}

bool SavedScreenState::empty()
{
    return SavedArticles::instance()->count() == 0;
}

bool SavedScreenState::available()
{
    return SavedArticles::instance()->available();
}

void SavedScreenState::remove(const Article &article)
{
    SavedArticles::instance()->remove(article);
}
