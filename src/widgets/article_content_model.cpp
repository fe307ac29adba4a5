#include "widgets/article_content.h"

#include "widgets/article_content_converter.h"

#include <QUrl>
#include <QVariantMap>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace ArticleContent {

using namespace detail;

namespace {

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

QString typeName(Block::Type type)
{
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
        QVariantMap map{{u"type"_s, typeName(block.type)},
                        {u"gapBefore"_s, i == 0 ? 0.0 : std::max(blocks[i - 1].marginBottom, block.marginTop)},
                        {u"rtl"_s, block.rightToLeft},
                        {u"align"_s, alignName(block.align)}};
        switch (block.type) {
        case Block::Paragraph:
        case Block::Heading:
        case Block::Notice: {
            QString text = markup(block.runs, monoFamily);
            if (block.preformatted)
                text = u"<span style=\"white-space:pre\">"_s + text + u"</span>"_s;
            map.insert(u"text"_s, text);
            map.insert(u"runs"_s, runsVariant(block.runs));
            map.insert(u"level"_s, block.level);
            map.insert(u"scale"_s, block.type == Block::Heading ? headingLook(block.level).scale : 1.0);
            map.insert(u"preformatted"_s, block.preformatted);
            break;
        }
        case Block::Quote: map.insert(u"blocks"_s, toVariant(block.children, monoFamily)); break;
        case Block::Figure: {
            QVariantList pictures;
            for (const Picture &picture : block.pictures)
                pictures.append(QVariantMap{{u"url"_s, picture.address},
                                            {u"full"_s, picture.full},
                                            {u"alt"_s, picture.alt},
                                            {u"width"_s, picture.width},
                                            {u"height"_s, picture.height},
                                            {u"caption"_s, markup(picture.caption, monoFamily)}});
            map.insert(u"images"_s, block.images);
            map.insert(u"pictures"_s, pictures);
            map.insert(u"gallery"_s, block.pictures.size() > 1);
            map.insert(u"caption"_s, markup(block.caption, monoFamily));
            break;
        }
        case Block::List: {
            QVariantList items;
            QString widest;
            for (const ListItem &item : block.items) {
                items.append(QVariantMap{
                    {u"text"_s, markup(item.runs, monoFamily)}, {u"depth"_s, item.depth}, {u"marker"_s, item.marker}});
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
                                             {u"header"_s, cell.header},
                                             {u"column"_s, cell.column},
                                             {u"span"_s, cell.span},
                                             {u"align"_s, alignName(cell.align)}});
                rows.append(QVariantMap{{u"cells"_s, cells}});
            }
            map.insert(u"rows"_s, rows);
            map.insert(u"columns"_s, block.columns);
            map.insert(u"caption"_s, markup(block.caption, monoFamily));
            break;
        }
        case Block::Embed: {
            QString host = QUrl(block.address).host();
            if (host.startsWith(u"www."_s))
                host = host.mid(4);
            map.insert(u"kind"_s, kindTexts(block.embedKind).first);
            map.insert(u"label"_s, kindTexts(block.embedKind).second);
            map.insert(u"address"_s, block.address);
            map.insert(u"host"_s, host);
            map.insert(u"caption"_s, markup(block.caption, monoFamily));
            break;
        }
        case Block::Rule: break;
        }
        list.append(map);
    }
    return list;
}

} // namespace ArticleContent
