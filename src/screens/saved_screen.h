#pragma once

#include "models/article.h"
#include "state/article_list_model.h"

#include <QObject>
#include <QQmlEngine>

// The saved articles, newest saved first: each opens from its stored copy
// (readable without a connection: the saved record follows the body last
// read) and can be removed.
class SavedScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ArticleListModel *items READ items CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // False when the article store could not be opened this run: nothing
    // saved can be shown, and nothing of it was removed.
    Q_PROPERTY(bool available READ available NOTIFY changed)

public:
    explicit SavedScreenState(QObject *parent = nullptr);

    ArticleListModel *items();
    bool empty();
    bool available();

    Q_INVOKABLE void remove(const Article &article);

signals:
    void changed();
};
