#pragma once

#include "state/article_list_model.h"
#include "state/screen_state.h"

#include <QElapsedTimer>
#include <QString>
#include <QCoroTask>
#include <chrono>

// A list of articles loaded page by page as the reader scrolls: the feed and
// search screens share it. A first page replaces the list; further pages are
// appended one at a time. An answer that belongs to an earlier first-page
// load (a refresh or a new search started meanwhile) is dropped: it was
// requested for a list that no longer exists.
class PagedArticles : public ScreenState
{
    Q_OBJECT
    Q_PROPERTY(ArticleListModel *items READ items CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    // The list shown is the stored copy: the site could not be reached, or
    // it failed to give the list.
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    // The quiet bar's words while `offline`: which of the two it was.
    Q_PROPERTY(QString offlineMessage READ offlineMessage NOTIFY changed)
    // The list shown is the stored copy and the site is being asked for the
    // current one (the list stays on screen meanwhile).
    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    // The list shown came from the store; the site has not answered yet.
    Q_PROPERTY(bool fromStore READ fromStore NOTIFY changed)

public:
    static constexpr double kLoadMoreDistance = 700;

    explicit PagedArticles(QObject *parent = nullptr);

    ArticleListModel *items() { return &m_items; }
    const ArticleListModel *items() const { return &m_items; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    QString error() const { return m_error; }
    int page() const { return m_page; }
    int totalPages() const { return m_totalPages; }
    bool hasMore() const { return m_page < m_totalPages; }
    bool offline() const { return m_offline; }
    QString offlineMessage() const { return m_offlineMessage; }
    bool updating() const { return m_updating; }
    bool fromStore() const { return m_fromStore; }

    // Called on every scroll movement: within loadMoreDistance() (700 px
    // unless a screen says otherwise) of the end, with pages left and none
    // loading, the next page is requested.
    Q_INVOKABLE void onScroll(double offset, double maxExtent);
    // The next page, as a scroll near the end asks for it.
    QCoro::Task<void> loadMoreTask() { return loadNextPage(); }
    double loadMoreDistance() const { return m_loadMoreDistance; }
    // After a further page failed, scrolling asks for it again only once
    // this much time has passed: a list held at its end while the site
    // fails would otherwise ask on every frame of the scroll.
    void setRetryPause(std::chrono::milliseconds pause) { m_retryPause = pause; }

signals:
    void changed();

protected:
    // Loads page 1 of `query` into the list. `clearFirst` empties the list
    // at once (a new search); otherwise it is replaced when the page arrives.
    QCoro::Task<void> loadFirstPage(ApiArticleQuery query, bool clearFirst);
    QCoro::Task<void> loadNextPage();
    void setLoading(bool loading) { m_loading = loading; }
    void setLoadMoreDistance(double distance) { m_loadMoreDistance = distance; }
    // Runs after a first page has replaced the list and been announced; not
    // after a failure, nor for an answer that was dropped.
    virtual void firstPageLoaded() {}
    // The name under which the article store keeps this list's first page
    // as last seen; empty for lists that are not kept (their articles are).
    virtual QString storedListName() const { return {}; }
    // Fills an empty list from the store at once, before the site answers.
    // Returns whether it did.
    bool showStoredFirstPage();

private:
    // Hands the articles shown to the store (the first page as the list's
    // last-seen copy).
    void keep(const QList<Article> &articles, bool firstPage);

    ArticleListModel m_items;
    ApiArticleQuery m_query;
    bool m_loading = false;
    bool m_loadingMore = false;
    QString m_error;
    int m_page = 1;
    int m_totalPages = 1;
    quint64 m_generation = 0;
    bool m_offline = false;
    QString m_offlineMessage;
    bool m_updating = false;
    bool m_fromStore = false;
    double m_loadMoreDistance = kLoadMoreDistance;
    std::chrono::milliseconds m_retryPause{std::chrono::seconds(5)};
    QElapsedTimer m_moreFailed;
};
