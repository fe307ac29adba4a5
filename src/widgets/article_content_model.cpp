/*
 * Turns a list of content blocks into nested variant maps that a view can read by key, without
 * knowing the C++ types. toVariant gives each block the same base keys, then adds those of its
 * type, and calls itself for the blocks inside a quote. Runs go out both as markup, ready to draw,
 * and as plain text; body text, list items and table cells also carry their links. The markup
 * holds the theme's colours as they are at the time of the call, so a change of theme needs a new
 * call.
 */
#include "widgets/article_content.h"

#include "widgets/article_content_converter.h"
#include "widgets/article_content_runs.h"

#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace ArticleContent {

using namespace detail;

namespace {

// Only the text, bold, italic, link and line break are passed on. Strike, underline, monospace,
// mark, size and shift are left out, so the full look of a text can be had from its markup alone.
QVariantList runsVariant(const QList<Run> &runs)
{
    QVariantList list;
    for (const Run &run : runs)
        list.append(QVariantMap{{u"text"_s, run.text},
                                {u"bold"_s, run.bold},
                                {u"italic"_s, run.italic},
                                {u"link"_s, run.link},
                                {u"href"_s, run.href},
                                {u"lineBreak"_s, run.lineBreak}});
    return list;
}

// The runs as a screen reader reads them: the text, line breaks as new lines.
QString plainText(const QList<Run> &runs)
{
    QString out;
    for (const Run &run : runs)
        out += run.lineBreak ? u"\n"_s : run.text;
    // Break opportunities are not read out.
    return out.remove(QChar(0x200B));
}

// The links that may be opened, as they read: {text, href, markup},
// neighbouring runs of one link joined; `markup` is the whole text's with
// that link shown focused (`wrap` dresses it as the text's own markup is).
QVariantList linksVariant(const QList<Run> &runs, const QString &monoFamily,
                          const std::function<QString(QString)> &wrap = {})
{
    // An empty `href` means that no link is open, and `from` counts only while one is. Take "Read
    // " and "more" with one href, then a plain ".": the link opens at 0, grows at 1 and is closed
    // at 2, which gives the text "Read more" and the focused range from 0 up to, but not
    // including, 2.
    QVariantList links;
    QString text, href;
    qsizetype from = -1;
    const auto close = [&](qsizetype to) {
        // This is also called when no link is open, and then only clears what is already empty. A
        // link around nothing but spaces is left out.
        if (!href.isEmpty() && !text.trimmed().isEmpty()) {
            // Focus changes the colours inside the markup, so the whole text is marked up again
            // for each link. The range counts runs, not characters.
            QString focused = markup(runs, monoFamily, from, to);
            links.append(QVariantMap{{u"text"_s, text.trimmed().remove(QChar(0x200B))},
                                     {u"href"_s, href},
                                     {u"markup"_s, wrap ? wrap(focused) : focused}});
        }
        text.clear();
        href.clear();
    };
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const Run &run = runs[i];
        // The old link must be closed before its href and start are overwritten below; this is
        // what parts two neighbouring links to different addresses. A link run without an address
        // ends the open link and starts none.
        if (!run.link || run.href.isEmpty() || run.href != href)
            close(i);
        if (run.link && !run.href.isEmpty()) {
            if (href.isEmpty())
                from = i;
            href = run.href;
            text += run.text;
        }
    }
    // A link that reaches the last run has no later run to close it.
    close(runs.size());
    return links;
}

// A caption keeps its own direction: a Latin caption under an Arabic
// picture reads left to right.
bool captionRtl(const Block &block)
{
    // A caption of digits or signs alone has no direction of its own and takes the block's.
    const int strong = firstStrong(block.caption);
    return strong == 0 ? block.rightToLeft : strong == 2;
}

QString typeName(Block::Type type)
{
    // Without a default case, a compiler that checks enum switches can point out a type that has
    // no name here. A value outside the enum gets an empty name.
    switch (type) {
    case Block::Paragraph: return u"paragraph"_s;
    case Block::Heading: return u"heading"_s;
    case Block::Quote: return u"quote"_s;
    case Block::Figure: return u"figure"_s;
    case Block::List: return u"list"_s;
    case Block::Table: return u"table"_s;
    case Block::Rule: return u"rule"_s;
    case Block::Embed: return u"embed"_s;
    case Block::Notice: return u"notice"_s;
    }
    return {};
}

QString alignName(int align)
{
    // AlignStart has no case of its own: it shares the default with any unknown number.
    switch (align) {
    case AlignEnd: return u"end"_s;
    case AlignCenter: return u"center"_s;
    case AlignLeft: return u"left"_s;
    case AlignRight: return u"right"_s;
    case AlignJustify: return u"justify"_s;
    default: return u"start"_s;
    }
}

} // namespace

QVariantList toVariant(const QList<Block> &blocks, const QString &monoFamily)
{
    QVariantList list;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks[i];
        // The gap is the larger of the two margins that meet, not their sum: 16 below one block
        // and 24 above the next give 24. The first block gets 0 whatever its own top margin.
        QVariantMap map{{u"type"_s, typeName(block.type)},
                        {u"gapBefore"_s, i == 0 ? 0.0 : std::max(blocks[i - 1].marginBottom, block.marginTop)},
                        {u"rtl"_s, block.rightToLeft},
                        {u"align"_s, alignName(block.align)}};
        switch (block.type) {
        case Block::Paragraph:
        case Block::Heading:
        case Block::Notice: {
            // Runs of spaces and new lines would collapse in rich text, so preformatted text is
            // wrapped to keep them. The same wrapper goes to linksVariant: without it the text
            // would change its spacing when a link takes the focus.
            const auto dress = [&block](QString text) {
                return block.preformatted ? u"<span style=\"white-space:pre\">"_s + text + u"</span>"_s : text;
            };
            map.insert(u"text"_s, dress(markup(block.runs, monoFamily)));
            map.insert(u"plain"_s, plainText(block.runs));
            map.insert(u"links"_s, linksVariant(block.runs, monoFamily, dress));
            map.insert(u"indent"_s, block.indent);
            map.insert(u"verse"_s, block.verse);
            map.insert(u"runs"_s, runsVariant(block.runs));
            map.insert(u"level"_s, block.level);
            // The heading look is asked for only when the block is a heading; paragraphs and
            // notices stay at 1.0, whatever their level holds.
            map.insert(u"scale"_s, block.type == Block::Heading ? headingLook(block.level).scale : 1.0);
            map.insert(u"preformatted"_s, block.preformatted);
            break;
        }
        // The children form a list of their own, so the first block inside the quote has a gap of
        // 0 again. Quotes within quotes go one call deeper each.
        case Block::Quote: map.insert(u"blocks"_s, toVariant(block.children, monoFamily)); break;
        case Block::Figure: {
            QVariantList pictures;
            for (const Picture &picture : block.pictures) {
                QVariantList sources;
                for (const PictureSource &source : picture.sources)
                    sources.append(QVariantMap{
                        {u"url"_s, source.address}, {u"width"_s, source.width}, {u"density"_s, source.density}});
                pictures.append(QVariantMap{{u"url"_s, picture.address},
                                            {u"sources"_s, sources},
                                            {u"captionPlain"_s, plainText(picture.caption)},
                                            {u"full"_s, picture.full},
                                            {u"alt"_s, picture.alt},
                                            {u"width"_s, picture.width},
                                            {u"height"_s, picture.height},
                                            {u"caption"_s, markup(picture.caption, monoFamily)}});
            }
            map.insert(u"images"_s, block.images);
            map.insert(u"pictures"_s, pictures);
            // This counts `pictures`, not `images`: a single picture is a plain figure.
            map.insert(u"gallery"_s, block.pictures.size() > 1);
            map.insert(u"caption"_s, markup(block.caption, monoFamily));
            map.insert(u"captionPlain"_s, plainText(block.caption));
            map.insert(u"captionRtl"_s, captionRtl(block));
            break;
        }
        case Block::List: {
            QVariantList items;
            QString widest;
            for (const ListItem &item : block.items) {
                items.append(QVariantMap{{u"text"_s, markup(item.runs, monoFamily)},
                                         {u"plain"_s, plainText(item.runs)},
                                         {u"links"_s, linksVariant(item.runs, monoFamily)},
                                         {u"depth"_s, item.depth},
                                         {u"marker"_s, item.marker}});
                // Width is judged by the number of characters, not by measuring, and the first of
                // equally long markers stays: "9.", "10.", "11." give "10.". Among roman numerals
                // "viii." wins over "x.".
                if (item.marker.size() > widest.size())
                    widest = item.marker;
            }
            map.insert(u"items"_s, items);
            map.insert(u"ordered"_s, block.ordered);
            map.insert(u"widestMarker"_s, widest);
            break;
        }
        case Block::Table: {
            QVariantList rows;
            for (const TableRow &row : block.rows) {
                QVariantList cells;
                for (const TableCell &cell : row.cells)
                    cells.append(QVariantMap{{u"text"_s, markup(cell.runs, monoFamily)},
                                             {u"plain"_s, plainText(cell.runs)},
                                             {u"links"_s, linksVariant(cell.runs, monoFamily)},
                                             {u"header"_s, cell.header},
                                             {u"column"_s, cell.column},
                                             {u"span"_s, cell.span},
                                             {u"align"_s, alignName(cell.align)}});
                rows.append(QVariantMap{{u"cells"_s, cells}});
            }
            map.insert(u"rows"_s, rows);
            map.insert(u"columns"_s, block.columns);
            map.insert(u"caption"_s, markup(block.caption, monoFamily));
            map.insert(u"captionPlain"_s, plainText(block.caption));
            map.insert(u"captionRtl"_s, captionRtl(block));
            break;
        }
        case Block::Embed: {
            // The host is empty when the address has none or cannot be parsed; the full address
            // still goes out under its own key.
            QString host = QUrl(block.address).host();
            if (host.startsWith(u"www."_s))
                host = host.mid(4);
            map.insert(u"kind"_s, kindTexts(block.embedKind).first);
            map.insert(u"label"_s, kindTexts(block.embedKind).second);
            map.insert(u"title"_s, block.title);
            // "فيديو — Interview": the kind, and the frame's title where it has one.
            map.insert(u"heading"_s, block.title.isEmpty()
                                         ? kindTexts(block.embedKind).second
                                         : kindTexts(block.embedKind).second + u" — "_s + block.title);
            map.insert(u"address"_s, block.address);
            map.insert(u"host"_s, host);
            map.insert(u"caption"_s, markup(block.caption, monoFamily));
            map.insert(u"captionPlain"_s, plainText(block.caption));
            map.insert(u"captionRtl"_s, captionRtl(block));
            break;
        }
        // A rule has nothing beyond the base keys.
        case Block::Rule: break;
        }
        list.append(map);
    }
    return list;
}

} // namespace ArticleContent
