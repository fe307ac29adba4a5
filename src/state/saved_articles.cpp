/*
 * Mirrors the open store's saved articles into a list model for views to bind to. Public reads and
 * writes go through store(), which notices when a different store is open, moves the signal
 * connection to it and refills the model. Saving and removing touch only the store; the model
 * follows when savedChanged reaches reload().
 */
#include "state/saved_articles.h"

#include "services/article_store.h"

#include <QCoreApplication>

SavedArticles::SavedArticles(QObject *parent)
    : QObject(parent)
{
}

SavedArticles *SavedArticles::instance()
{
    // Parented to the application, so it lives as long as the run.
    static QPointer<SavedArticles> saved;
    if (!saved)
        saved = new SavedArticles(QCoreApplication::instance());
    return saved;
}

SavedArticles *SavedArticles::create(QQmlEngine *, QJSEngine *)
{
    SavedArticles *saved = instance();
    // QML takes ownership of what a singleton factory returns unless told otherwise, and would
    // delete the shared instance along with its engine.
    QJSEngine::setObjectOwnership(saved, QJSEngine::CppOwnership);
    return saved;
}

ArticleStore *SavedArticles::store()
{
    ArticleStore *open = ArticleStore::instance();
    if (open != m_store) {
        if (m_store)
            disconnect(m_store, nullptr, this, nullptr);
        m_store = open;
        if (open)
            connect(open, &ArticleStore::savedChanged, this, &SavedArticles::reload);
        // Read now, announced later: this runs inside property reads.
        refill();
        QMetaObject::invokeMethod(this, &SavedArticles::changed, Qt::QueuedConnection);
    }
    return open;
}

void SavedArticles::reload()
{
    refill();
    emit changed();
}

void SavedArticles::refill()
{
    QList<Article> articles;
    if (m_store)
        for (const ArticleStore::SavedArticle &saved : m_store->saved())
            articles.append(saved.article);
    // An equal list leaves the model untouched, though reload() still announces changed().
    if (articles != m_items.items())
        m_items.replace(articles);
}

ArticleListModel *SavedArticles::items()
{
    store();
    return &m_items;
}

int SavedArticles::count()
{
    store();
    return m_items.count();
}

bool SavedArticles::available()
{
    return store() != nullptr;
}

bool SavedArticles::isSaved(qint64 id)
{
    ArticleStore *open = store();
    return open && open->isSaved(id);
}

void SavedArticles::save(const Article &article)
{
    if (ArticleStore *open = store())
        open->setSaved(article, true);
}

void SavedArticles::remove(const Article &article)
{
    if (ArticleStore *open = store())
        open->setSaved(article, false);
}

bool SavedArticles::toggle(const Article &article)
{
    // The wanted state is fixed before the write and the result is read back afterwards, so with
    // no store open the answer is false.
    const bool saved = !isSaved(article.id);
    if (ArticleStore *open = store())
        open->setSaved(article, saved);
    return isSaved(article.id);
}
