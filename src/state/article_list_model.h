#pragma once

#include "models/article.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>

// The articles of a list screen, for a QML ListView: appending a page adds
// rows without rebuilding the ones already shown.
class ArticleListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen's state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { ArticleRole = Qt::UserRole + 1, IdRole, TitleRole };

    explicit ArticleListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    const QList<Article> &items() const { return m_items; }
    Q_INVOKABLE Article at(int row) const { return m_items.value(row); }

    void replace(const QList<Article> &items);
    void append(const QList<Article> &items);
    void clear() { replace({}); }

signals:
    void countChanged();

private:
    QList<Article> m_items;
};
