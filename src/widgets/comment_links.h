#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QVariantList>

class LinkHighlighter;

// Draws the links of a plain-text paragraph in the link colour, without
// turning the text into markup: a read-only plain TextEdit hands over its
// document, and the ranges ({start, length, href}, as CommentText gives
// them) are coloured where they lie. linkAt() tells which address, if any,
// a position of the text belongs to.
class CommentLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QVariantList links READ links WRITE setLinks NOTIFY linksChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit CommentLinks(QObject *parent = nullptr);
    ~CommentLinks() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QVariantList links() const { return m_links; }
    void setLinks(const QVariantList &links);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // The address of the link at this character position, or empty.
    Q_INVOKABLE QString linkAt(int position) const;

signals:
    void documentChanged();
    void linksChanged();
    void colorChanged();

private:
    void refresh();

    QPointer<QQuickTextDocument> m_document;
    QPointer<LinkHighlighter> m_highlighter;
    QVariantList m_links;
    QColor m_color;
};
