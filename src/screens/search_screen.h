#pragma once

#include "state/paged_articles.h"

#include <QQmlEngine>

// Search by relevance, run only when the reader submits the field.
class SearchScreenState : public PagedArticles
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool searched READ searched NOTIFY changed)

public:
    explicit SearchScreenState(QObject *parent = nullptr);

    QString query() const { return m_query; }
    bool searched() const { return m_searched; }

    // Trims `text`; nothing left means nothing happens.
    Q_INVOKABLE void search(const QString &text) { searchTask(text); }
    // The error view's retry: the same query from page 1.
    Q_INVOKABLE void retry() { searchTask(m_query); }
    QCoro::Task<void> searchTask(QString text);

private:
    QString m_query;
    bool m_searched = false;
};
