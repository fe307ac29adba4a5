#pragma once

#include "state/paged_articles.h"

#include <QQmlEngine>

// The articles of one category, tag or author, newest first, page by page.
class FeedScreenState : public PagedArticles
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER m_title NOTIFY configChanged)
    // 0 means "no such filter".
    Q_PROPERTY(qint64 categoryId MEMBER m_categoryId NOTIFY configChanged)
    Q_PROPERTY(qint64 tagId MEMBER m_tagId NOTIFY configChanged)
    Q_PROPERTY(qint64 authorId MEMBER m_authorId NOTIFY configChanged)

public:
    explicit FeedScreenState(QObject *parent = nullptr);

    // Page 1 again; the list stays until the page arrives.
    Q_INVOKABLE void load() { loadTask(); }
    QCoro::Task<void> loadTask();

signals:
    void configChanged();

private:
    QString m_title;
    qint64 m_categoryId = 0;
    qint64 m_tagId = 0;
    qint64 m_authorId = 0;
};
