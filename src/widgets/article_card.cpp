#include "widgets/article_card.h"

#include "navigation.h"
#include "utils/format.h"

ArticleFacts::ArticleFacts(QObject *parent)
    : QObject(parent)
{
}

void ArticleFacts::setArticle(const Article &article)
{
    m_article = article;
    emit articleChanged();
}

QString ArticleFacts::pictureUrl() const
{
    if (m_article.leadImageUrl && !m_article.leadImageUrl->isEmpty())
        return *m_article.leadImageUrl;
    return m_article.cardImageUrl.value_or(QString());
}

QString ArticleFacts::thumbnailUrl() const
{
    if (m_article.cardImageUrl && !m_article.cardImageUrl->isEmpty())
        return *m_article.cardImageUrl;
    return m_article.leadImageUrl.value_or(QString());
}

QString ArticleFacts::categoryName() const
{
    const auto category = m_article.primaryCategory();
    return category ? category->name : QString();
}

QString ArticleFacts::relativeTime() const
{
    return arabicRelative(m_article.date);
}

QString ArticleFacts::viewsText() const
{
    return hasViews() ? compactCount(m_article.views) : QString();
}

bool ArticleFacts::open() const
{
    return Nav::article(m_article);
}

bool ArticleFacts::openCategory() const
{
    const auto category = m_article.primaryCategory();
    return category && Nav::term(*category);
}
