#pragma once

#include "models/article.h"

#include <QObject>
#include <QQmlEngine>

// What the article cards show of one Article, and where their taps lead.
// ArticleCard, ArticleListTile, _MetaRow and CategoryChip bind to one of
// these; it reads nothing but the article and the text helpers.
class ArticleFacts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Article article READ article WRITE setArticle NOTIFY articleChanged)
    Q_PROPERTY(QString title READ title NOTIFY articleChanged)
    Q_PROPERTY(QString excerpt READ excerpt NOTIFY articleChanged)
    Q_PROPERTY(bool hasExcerpt READ hasExcerpt NOTIFY articleChanged)
    // The large picture prefers the lead image, the thumbnail the card image;
    // an address that may not be fetched gives way to the other one.
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY articleChanged)
    Q_PROPERTY(QString thumbnailUrl READ thumbnailUrl NOTIFY articleChanged)
    Q_PROPERTY(bool hasCategory READ hasCategory NOTIFY articleChanged)
    Q_PROPERTY(QString categoryName READ categoryName NOTIFY articleChanged)
    Q_PROPERTY(QString relativeTime READ relativeTime NOTIFY articleChanged)
    Q_PROPERTY(bool hasViews READ hasViews NOTIFY articleChanged)
    Q_PROPERTY(QString viewsText READ viewsText NOTIFY articleChanged)

public:
    explicit ArticleFacts(QObject *parent = nullptr);

    Article article() const { return m_article; }
    void setArticle(const Article &article);

    QString title() const { return m_article.displayTitle(); }
    QString excerpt() const { return m_article.excerpt; }
    bool hasExcerpt() const { return !m_article.excerpt.isEmpty(); }
    QString pictureUrl() const;
    QString thumbnailUrl() const;
    bool hasCategory() const { return m_article.primaryCategory().has_value(); }
    QString categoryName() const;
    QString relativeTime() const;
    bool hasViews() const { return m_article.views > 0; }
    QString viewsText() const;

    // Opens the article screen with this article; returns whether a page was pushed.
    Q_INVOKABLE bool open() const;
    // Opens the feed of the primary category; nothing without one.
    Q_INVOKABLE bool openCategory() const;

signals:
    void articleChanged();

private:
    Article m_article;
};
