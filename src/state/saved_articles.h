#pragma once

#include "models/article.h"
#include "state/article_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class ArticleStore;

// The articles the reader saved to read later: local, kept in the article
// store, newest saved first, needing neither the site nor a sign-in. One
// for the whole run; it follows whichever store is open.
class SavedArticles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ArticleListModel *items READ items CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // Saving is possible (the store is open).
    Q_PROPERTY(bool available READ available NOTIFY changed)

public:
    static SavedArticles *instance();
    static SavedArticles *create(QQmlEngine *, QJSEngine *);

    ArticleListModel *items();
    int count();
    bool available();

    Q_INVOKABLE bool isSaved(qint64 id);
    Q_INVOKABLE void save(const Article &article);
    Q_INVOKABLE void remove(const Article &article);
    // Saves an article not saved, removes a saved one; returns whether it is
    // saved now.
    Q_INVOKABLE bool toggle(const Article &article);

signals:
    void changed();

private:
    explicit SavedArticles(QObject *parent = nullptr);
    // Follows the store opened now (tests and start-up open it after this
    // object may have been made).
    ArticleStore *store();
    void reload();
    void refill();

    ArticleListModel m_items;
    QPointer<ArticleStore> m_store;
};
