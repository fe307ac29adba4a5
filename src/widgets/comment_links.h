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
// a position of the text belongs to. It also spaces the lines, which a
// TextEdit has no property for.
class CommentLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QVariantList links READ links WRITE setLinks NOTIFY linksChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The lines' height as a multiple of the font's, as a Text's lineHeight.
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)

public:
    explicit CommentLinks(QObject *parent = nullptr);
    ~CommentLinks() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QVariantList links() const { return m_links; }
    void setLinks(const QVariantList &links);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal lineHeight() const { return m_lineHeight; }
    void setLineHeight(qreal lineHeight);

    // The address of the link at this character position, or empty.
    Q_INVOKABLE QString linkAt(int position) const;

signals:
    void documentChanged();
    void linksChanged();
    void colorChanged();
    void lineHeightChanged();

private:
    void refresh();
    void spaceLines();

    QPointer<QQuickTextDocument> m_document;
    QPointer<LinkHighlighter> m_highlighter;
    QVariantList m_links;
    QColor m_color;
    qreal m_lineHeight = 1;
    bool m_spacing = false;
};
