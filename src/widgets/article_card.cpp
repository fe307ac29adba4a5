/*
 * Derives display text and tap targets from one stored article at each read, with nothing cached.
 * Replacing the article emits the one signal that the properties share, even when the new value is
 * equal. A missing category or view count gives empty text, and opening an absent category returns
 * false.
 */
#include "widgets/article_card.h"

#include "navigation.h"
#include "utils/format.h"
#include "utils/picture_address.h"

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
    return PictureAddress::firstAllowed({m_article.leadImageUrl, m_article.cardImageUrl});
}

QString ArticleFacts::thumbnailUrl() const
{
    return PictureAddress::firstAllowed({m_article.cardImageUrl, m_article.leadImageUrl});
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
