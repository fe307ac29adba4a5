/*
 * Keeps a list of articles and tells the attached views exactly what changed. replace() resets the
 * whole model, append() announces only the new rows, and both emit countChanged once the model is
 * consistent again.
 */
#include "state/article_list_model.h"

ArticleListModel::ArticleListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ArticleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ArticleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Article &article = m_items.at(index.row());
    switch (role) {
    case ArticleRole: return QVariant::fromValue(article);
    case IdRole: return article.id;
    case TitleRole:
    case Qt::DisplayRole: return article.displayTitle();
    default: return {};
    }
}

QHash<int, QByteArray> ArticleListModel::roleNames() const
{
    return {{ArticleRole, "article"}, {IdRole, "articleId"}, {TitleRole, "title"}};
}

void ArticleListModel::replace(const QList<Article> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
    emit countChanged();
}

void ArticleListModel::append(const QList<Article> &items)
{
    if (items.isEmpty())
        return;
    // The last argument is inclusive: 10 articles added to 20 announce rows 20 to 29. An empty
    // page has returned by now, as its range would end before it starts.
    beginInsertRows({}, int(m_items.size()), int(m_items.size() + items.size() - 1));
    m_items.append(items);
    endInsertRows();
    emit countChanged();
}
