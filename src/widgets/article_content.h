#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

// An article's HTML body as native blocks: the site's markup is parsed once
// (with gumbo) and turned into paragraphs, headings, quotations, figures and
// galleries, lists, tables, embeds and dividers whose text is rebuilt from
// plain runs. Nothing of the site's markup reaches a text element as it is:
// scripts, styles, forms and the content of frames and players are dropped,
// and only our own escaped markup is produced.
namespace ArticleContent {

// A piece of text with one formatting, or a line break.
struct Run
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool link = false; // inside an <a>: drawn in the link colour
    QString href;      // set only for addresses that may be opened
    bool lineBreak = false;
    bool strike = false;    // del, s, strike
    bool underline = false; // ins, u
    bool mono = false;      // code, kbd, samp, tt
    bool mark = false;      // mark
    bool small = false;     // small, and an abbreviation's expansion
    bool big = false;       // big
    int shift = 0;          // -1 subscript, +1 superscript

    friend bool operator==(const Run &, const Run &) = default;
};

struct ListItem
{
    QList<Run> runs;
    int depth = 0;  // 0 for the outer list
    QString marker; // "•", "◦", "▪", "3.", "c." or "iv."
};

// One of the sizes a picture is offered in (its srcset).
struct PictureSource
{
    QString address;
    int width = 0;     // the "w" descriptor, 0 when not given
    qreal density = 0; // the "x" descriptor, 0 when not given

    friend bool operator==(const PictureSource &, const PictureSource &) = default;
};

// One picture of a figure or a gallery.
struct Picture
{
    QString address; // http(s) with a host
    // The large form for the viewer: the original file where the site names
    // it, the linked file, the largest of `sources`, else `address`.
    QString full;
    QList<PictureSource> sources; // http(s) only, in the site's order
    QString alt;
    int width = 0; // declared size in pixels, 0 when not given
    int height = 0;
    QList<Run> caption; // a gallery item's own caption
};

struct TableCell
{
    QList<Run> runs;
    bool header = false;
    int column = 0; // first column it occupies
    int span = 1;   // columns it spans
    int align = 0;  // an Align value
};

struct TableRow
{
    QList<TableCell> cells;
};

enum Align { AlignStart, AlignEnd, AlignCenter, AlignLeft, AlignRight, AlignJustify };

enum class EmbedKind { Video, Audio, Frame };

struct Block
{
    enum Type { Paragraph, Heading, Quote, Figure, List, Table, Rule, Embed, Notice };

    Type type = Paragraph;
    QList<Run> runs;                        // Paragraph, Heading, Notice
    int level = 0;                          // Heading: 1 to 6
    bool preformatted = false;              // Paragraph from <pre>: monospace, left to right, unwrapped
    QList<Block> children;                  // Quote: its paragraphs, headings, lists, figures
    QStringList images;                     // Figure: the pictures' addresses, in order
    QList<Picture> pictures;                // Figure: more than one makes a gallery
    QList<Run> caption;                     // Figure, Table, Embed
    QList<ListItem> items;                  // List
    bool ordered = false;                   // List
    QList<TableRow> rows;                   // Table
    int columns = 0;                        // Table
    EmbedKind embedKind = EmbedKind::Frame; // Embed
    QString address;                        // Embed: http(s) only, else empty
    QString title;                          // Embed: the frame's own title
    int indent = 0;                         // Paragraph: steps in from the start side (a definition)
    bool verse = false;                     // Paragraph: its own line breaks kept, in the body's face
    // Laid out by the first strong character of its text, as a browser does
    // with dir="auto"; right to left when it has none.
    bool rightToLeft = true;
    int align = AlignStart; // an Align value
    // Vertical margins in pixels; adjacent margins collapse to the larger.
    qreal marginTop = 0;
    qreal marginBottom = 0;
};

// Base text size; paragraph and list margins are one of it.
inline constexpr qreal kBaseSize = 16.5;
// Deeper nesting than this is read as the text it holds; gumbo slows down
// sharply with depth, so the input is flattened before gumbo sees it.
inline constexpr int kMaxDepth = 64;
// Letters in a row without a break opportunity: longer words are given one
// (a zero-width space) every so many, since wrapping a word costs the text
// engine time that grows with the square of its length (a 200,000-letter
// word held the window for seconds).
inline constexpr int kMaxWordLength = 100;
inline constexpr QChar kWordBreak = QChar(0x200B);
// Bodies longer than this (UTF-8 bytes) are cut, with a line saying so.
inline constexpr qsizetype kMaxBodyBytes = 2 * 1024 * 1024;

struct Body
{
    QList<Block> blocks;
    bool truncated = false; // cut at kMaxBodyBytes; the last block says so
};

// The whole conversion, bounded in depth and size; safe off the UI thread.
// Addresses that start with "//" or "/" are read against `origin` (the
// site's), then held to the same rules as full ones.
Body parseBody(const QString &html, const QUrl &origin = {});
QList<Block> parse(const QString &html, const QUrl &origin = {});

// The addresses to try for a picture shown `shownWidth` wide on a screen of
// `pixelRatio`, best first: the smallest source that covers it (else the
// largest), then the other sources nearest in size, then the picture's own
// address. Each one is tried when the one before it cannot be loaded.
QStringList pictureOrder(const Picture &picture, qreal shownWidth, qreal pixelRatio);

// The title the markup gives a struck (del, s, strike) or underlined (ins,
// u) run, both words for a run that is both: TextLines draws those lines,
// since the text engine puts them where they cannot be read.
inline constexpr QStringView kStruckTitle = u"struck";
inline constexpr QStringView kUnderlinedTitle = u"underlined";

// The runs as rich-text markup, every text escaped: <b>, <i>, <sub>, <sup>,
// <small>, <br>, a monospace or highlighted span, a span titled for its
// strike-through or underline, and links in the link colour without underline.
// Runs [focusedFrom, focusedTo) are the link that has the keyboard's focus:
// drawn in reverse and underlined, so that it shows where Tab landed.
QString markup(const QList<Run> &runs, const QString &monoFamily = QStringLiteral("monospace"),
               qsizetype focusedFrom = -1, qsizetype focusedTo = -1);

// Whether a picture may be requested from this address (http and https only).
bool isPictureAddress(const QString &address);

// The blocks as QML reads them: {type, text, level, gapBefore, rtl, align,
// images, pictures, caption, items: [{text, depth, marker}], ordered,
// widestMarker, rows, columns, kind, address, host, blocks}. `gapBefore` is
// the collapsed margin between a block and the one before it (0 for the
// first block of a column).
QVariantList toVariant(const QList<Block> &blocks, const QString &monoFamily = QStringLiteral("monospace"));

} // namespace ArticleContent

// ArticleContent.qml binds `html` (or is handed one of these) and repeats
// over `blocks`. The body is parsed on a worker thread: `ready` is false
// until the blocks of the current `html` have arrived; a result for an
// earlier `html`, or one that arrives after this object is gone, is dropped.
class ArticleBlocks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged)
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY blocksChanged)
    // Cut for its size: the last block says so.
    Q_PROPERTY(bool truncated READ truncated NOTIFY blocksChanged)
    // The last block's bottom margin, kept under the column; 0 without blocks.
    Q_PROPERTY(qreal bottomMargin READ bottomMargin NOTIFY blocksChanged)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    // What addresses starting with "/" are read against; the site's when unset.
    Q_PROPERTY(QUrl origin READ origin WRITE setOrigin NOTIFY originChanged)

public:
    explicit ArticleBlocks(QObject *parent = nullptr);
    ~ArticleBlocks() override;

    QString html() const { return m_html; }
    void setHtml(const QString &html);
    QVariantList blocks() const { return m_blocks; }
    bool ready() const { return m_ready; }
    bool truncated() const { return m_truncated; }
    qreal bottomMargin() const { return m_bottomMargin; }
    static QString monoFamily();
    QUrl origin() const { return m_origin; }
    void setOrigin(const QUrl &origin);

    // A picture of `blocks` (its {url, sources}) as the addresses to try,
    // best first, for the width it is shown at.
    Q_INVOKABLE QStringList pictureOrder(const QVariantMap &picture, qreal shownWidth, qreal pixelRatio) const;

    struct Result
    {
        QVariantList blocks;
        bool truncated = false;
        qreal bottomMargin = 0;
    };

signals:
    void htmlChanged();
    void blocksChanged();
    void originChanged();

private:
    void apply(const Result &result);

    void reparse();

    QString m_html;
    QUrl m_origin;
    QVariantList m_blocks;
    bool m_ready = true;
    bool m_truncated = false;
    qreal m_bottomMargin = 0;
    QFutureWatcher<Result> m_watcher;
};
