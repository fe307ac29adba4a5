#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

// An article's HTML body as native blocks: the site's markup is parsed once
// (with gumbo) and turned into paragraphs, headings, quotations, figures and
// lists whose text is rebuilt from plain runs. Nothing of the site's markup
// reaches a text element as it is: scripts, styles, frames, objects and
// forms are dropped with their content, and only our own escaped markup
// (bold, italic, links, line breaks) is produced.
namespace ArticleContent {

// A piece of text with one formatting, or a line break.
struct Run
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool link = false;   // inside an <a>: drawn in the link colour
    QString href;        // set only for addresses that may be opened
    bool lineBreak = false;

    friend bool operator==(const Run &, const Run &) = default;
};

struct ListItem
{
    QList<Run> runs;
    int depth = 0;       // 0 for the outer list
    QString marker;      // "•", "◦", "▪" or "3."
};

struct Block
{
    enum Type { Paragraph, Heading, Quote, Figure, List };

    Type type = Paragraph;
    QList<Run> runs;          // Paragraph, Heading
    int level = 0;            // Heading: 1 to 6
    bool preformatted = false;
    QList<Block> children;    // Quote: its paragraphs, headings, lists, figures
    QStringList images;       // Figure: http(s) addresses only
    QList<Run> caption;       // Figure
    QList<ListItem> items;    // List
    bool ordered = false;     // List
    // Vertical margins in pixels; adjacent margins collapse to the larger.
    qreal marginTop = 0;
    qreal marginBottom = 0;
};

// Base text size; paragraph and list margins are one of it.
inline constexpr qreal kBaseSize = 16.5;
inline constexpr const char *kLinkColor = "#1d4ed8";
inline constexpr const char *kCaptionColor = "#6b7280";

QList<Block> parse(const QString &html);

// The runs as rich-text markup, every text escaped: <b>, <i>, <br> and
// links in the link colour without underline.
QString markup(const QList<Run> &runs);

// Whether a picture may be requested from this address (http and https only).
bool isPictureAddress(const QString &address);

// The blocks as QML reads them: {type, text, level, gapBefore, images,
// caption, items: [{text, depth, marker}], ordered, blocks}. `gapBefore` is
// the collapsed margin between a block and the one before it (0 for the
// first block of a column).
QVariantList toVariant(const QList<Block> &blocks);

} // namespace ArticleContent

// ArticleContent.qml binds `html` and repeats over `blocks`.
class ArticleBlocks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY blocksChanged)
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)
    // The last block's bottom margin, kept under the column; 0 without blocks.
    Q_PROPERTY(qreal bottomMargin READ bottomMargin NOTIFY blocksChanged)

public:
    explicit ArticleBlocks(QObject *parent = nullptr);

    QString html() const { return m_html; }
    void setHtml(const QString &html);
    QVariantList blocks() const { return m_blocks; }
    qreal bottomMargin() const { return m_bottomMargin; }

signals:
    void blocksChanged();

private:
    QString m_html;
    QVariantList m_blocks;
    qreal m_bottomMargin = 0;
};
