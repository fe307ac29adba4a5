#pragma once

#include "widgets/article_content.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <gumbo.h>
#include <optional>

namespace ArticleContent::detail {

inline constexpr int kMaxTreeDepth = 4 * kMaxDepth;
inline constexpr int kMaxColumns = 100;

struct HeadingLook
{
    qreal scale;
    qreal marginTop;
    qreal marginBottom;
};

// Browser proportions, with the site's own margins for h2 and h3.
HeadingLook headingLook(int level);

bool isPictureFile(const QString &address);

// What kind of player an address loads, by its host.
std::optional<EmbedKind> kindByHost(const QString &address);

// The page a player's address belongs to, where it is known: a YouTube or
// Vimeo player opens as the video's own page.
QString pageAddress(const QString &address);

// An embed's kind as the view names it, and as the reader reads it.
std::pair<QString, QString> kindTexts(EmbedKind kind);

// The walk over the parsed tree that builds the blocks. Its parts live by
// concern: running text and plain blocks here, pictures and galleries in
// article_content_figures.cpp, players in article_content_embeds.cpp, lists
// and tables in their own files.
class Converter
{
public:
    explicit Converter(const QUrl &origin = {})
        : m_origin(origin)
    {
    }
    QList<Block> run(GumboNode *root);

    // `address` with a leading "//" or "/" read against `origin`; others as
    // they are.
    static QString resolved(const QString &address, const QUrl &origin);

private:
    struct Context
    {
        Block::Type type = Block::Paragraph;
        int level = 0;
        bool preformatted = false;
        bool verse = false; // line breaks kept, but not a code block
        int indent = 0;
    };

    struct FigureBuilder
    {
        QList<Picture> pictures;
        QList<Run> caption;
        bool gallery = false;
        int itemDepth = 0; // inside one of a gallery's items
    };

    struct TableBuilder
    {
        Block block;
        QList<int> cover;    // per column: rows below the current one that a cell above still covers
        QList<int> rowCover; // the current row's share of `cover`
        int column = 0;
        bool rowOpen = false;
        bool inHead = false;
        bool inCell = false;
    };

    QUrl m_origin;
    QList<Block> m_out;
    QList<Block> *m_target = &m_out;
    QList<Run> m_runs;
    Context m_context;
    int m_bold = 0;
    int m_italic = 0;
    int m_strike = 0;
    int m_underline = 0;
    int m_mono = 0;
    int m_mark = 0;
    int m_small = 0;
    int m_big = 0;
    int m_shift = 0;
    bool m_inLink = false;
    QString m_href;
    bool m_lastWasSpace = false;
    bool m_atLineStart = true;
    // Letters since the last break opportunity, across runs.
    int m_wordLength = 0;
    bool m_inQuote = false;
    int m_align = AlignStart;
    int m_dir = 0;
    int m_depth = 0;
    std::optional<EmbedKind> m_embedHint;
    FigureBuilder *m_figure = nullptr;
    TableBuilder *m_table = nullptr;
    // While a list is built: its block, the current item's depth and marker,
    // and pictures met inside it (shown after the list).
    Block *m_list = nullptr;
    int m_listDepth = 0;
    QString m_itemMarker;
    QList<Block> m_listTrailing;

    bool inCell() const { return m_table && m_table->inCell; }
    bool inGallery() const { return m_figure && m_figure->gallery; }
    // Inside a list item, a table cell or a gallery everything is running text.
    bool running() const { return m_list || inCell() || inGallery(); }

    void walkChildren(GumboNode *node);

    void walk(GumboNode *node);

    void element(GumboNode *node);

    void dispatch(GumboNode *node, const QString &tag);

    void inside(GumboNode *node, int &counter);

    void appendText(const QString &text);

    void appendChars(const QString &chars);
    // The text with a break opportunity in every over-long word.
    QString breakLongWords(const QString &text);

    void lineBreak();

    void link(GumboNode *node);

    // An inline quotation in the marks of its own language.
    void quotation(GumboNode *node);

    // An abbreviation followed by its expansion, small, where the site gives one.
    void abbreviation(GumboNode *node);

    bool rightToLeft(const QList<Run> &runs) const;

    void block(GumboNode *node, Context context);

    // Ends the pending text as a block of the current kind.
    void flush();
    // The pending text taken for a block, its edge breaks trimmed; empty
    // when nothing but space is in it.
    QList<Run> takePending();

    void rule();

    void quote(GumboNode *node);

    QString resolved(const QString &address) const { return resolved(address, m_origin); }
    QList<PictureSource> sourcesOf(GumboNode *node) const;
    Picture pictureOf(GumboNode *node) const;

    Block figureBlock(const QList<Picture> &pictures, const QList<Run> &caption) const;

    void picture(GumboNode *node);

    // A figure gathers its pictures and caption into one block; anything
    // else inside it (a table, a player, a pull quote) becomes blocks of its
    // own, and the caption goes to a table or player when there is no picture.
    void figure(GumboNode *node);

    static bool isGallery(GumboNode *node);

    // A gallery: its pictures, each with its own caption, and a caption of
    // the whole; laid out as a grid.
    void gallery(GumboNode *node);

    void galleryContent(GumboNode *node, const QString &tag);

    void caption(GumboNode *node);

    static void lineBreakInto(QList<Run> &runs);

    void appendFigure(const QList<Picture> &pictures, const QList<Run> &caption);

    void embed(GumboNode *node, const QString &tag);

    void appendEmbed(EmbedKind kind, const QString &address, const QString &title = {});

    // The editor's embed block: a player when the site could fetch it, else
    // the bare address in its wrapper; either way a card, with its caption.
    void blockEmbed(GumboNode *node);

    void list(GumboNode *node, bool ordered);

    static QList<GumboNode *> listItemNodes(GumboNode *listNode);

    // The markers of a list's items: numbers from `start` (by default 1, or
    // the count when reversed), down when reversed, reset by an item's
    // `value`, in the style of `type`; bullets by depth.
    static QStringList markers(GumboNode *listNode, bool ordered, int depth);

    void listItems(GumboNode *listNode, bool ordered);

    static QString bullet(int depth);

    void endItem();

    // Inside a list item an inner list adds deeper items; everything else
    // is running text.
    void listContent(GumboNode *node, const QString &tag);

    // Running text: blocks start new lines; a list inside a cell reads as
    // lines with their markers.
    void runningContent(GumboNode *node, const QString &tag);

    // A new line unless one has just begun.
    void breakLine();

    void table(GumboNode *node);

    static TableCell emptyCell(int column, bool header);

    void tableContent(GumboNode *node, const QString &tag);

    void startRow();

    // Columns of the current row that a cell above spans into.
    void skipCovered(qsizetype upTo);

    void endRow();

    void cell(GumboNode *node, const QString &tag);
};

} // namespace ArticleContent::detail
