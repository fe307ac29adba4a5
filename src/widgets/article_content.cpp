#include "widgets/article_content.h"

#include "utils/picture_address.h"
#include "utils/url_launcher.h"

#include <QSet>
#include <QUrl>
#include <algorithm>
#include <gumbo.h>

using namespace Qt::StringLiterals;

namespace ArticleContent {

namespace {

QString tagName(const GumboNode *node)
{
    const GumboElement &element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return QString::fromUtf8(original.data, qsizetype(original.length)).toLower();
}

QString attribute(const GumboNode *node, const char *name)
{
    const GumboAttribute *found = gumbo_get_attribute(&node->v.element.attributes, name);
    return found ? QString::fromUtf8(found->value) : QString();
}

// Elements whose content is never shown: code, embedded documents and
// players, forms and their controls, metadata.
const QSet<QString> &droppedTags()
{
    static const QSet<QString> tags{
        u"script"_s, u"style"_s,   u"iframe"_s,   u"frame"_s,    u"frameset"_s, u"object"_s,
        u"embed"_s,  u"applet"_s,  u"param"_s,    u"form"_s,     u"input"_s,    u"button"_s,
        u"select"_s, u"option"_s,  u"textarea"_s, u"noscript"_s, u"template"_s, u"svg"_s,
        u"math"_s,   u"canvas"_s,  u"video"_s,    u"audio"_s,    u"source"_s,   u"track"_s,
        u"map"_s,    u"head"_s,    u"title"_s,    u"meta"_s,     u"link"_s,     u"dialog"_s,
        u"datalist"_s,
    };
    return tags;
}

// Elements laid out as blocks of their own; anything not listed here and not
// handled separately is inline and only passes its content on.
const QSet<QString> &containerTags()
{
    static const QSet<QString> tags{
        u"html"_s,    u"body"_s,    u"p"_s,       u"div"_s,     u"section"_s,  u"article"_s,
        u"header"_s,  u"footer"_s,  u"main"_s,    u"aside"_s,   u"nav"_s,      u"address"_s,
        u"center"_s,  u"dl"_s,      u"dt"_s,      u"dd"_s,      u"details"_s,  u"summary"_s,
        u"table"_s,   u"thead"_s,   u"tbody"_s,   u"tfoot"_s,   u"tr"_s,       u"td"_s,
        u"th"_s,      u"caption"_s, u"fieldset"_s, u"legend"_s, u"hgroup"_s,   u"li"_s,
    };
    return tags;
}

bool isCollapsibleSpace(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == u'\f';
}

bool isBlank(const QList<Run> &runs)
{
    for (const Run &run : runs)
        for (QChar c : run.text)
            if (!c.isSpace())
                return false;
    return true;
}

// Spaces at the end of a line show nothing.
void trimEnd(QList<Run> &runs)
{
    while (!runs.isEmpty() && !runs.constLast().lineBreak) {
        QString &text = runs.last().text;
        while (!text.isEmpty() && text.back() == u' ')
            text.chop(1);
        if (!text.isEmpty())
            return;
        runs.removeLast();
    }
}

// Neither do line breaks at either end of a block.
void trimBreaks(QList<Run> &runs)
{
    while (!runs.isEmpty() && runs.constFirst().lineBreak)
        runs.removeFirst();
    for (;;) {
        trimEnd(runs);
        if (runs.isEmpty() || !runs.constLast().lineBreak)
            return;
        runs.removeLast();
    }
}

struct HeadingLook
{
    qreal scale;
    qreal marginTop;
    qreal marginBottom;
};

// Browser proportions, with the site's own margins for h2 and h3.
HeadingLook headingLook(int level)
{
    switch (level) {
    case 1: return {2.0, 22, 22};
    case 2: return {1.5, 18, 8};
    case 3: return {1.17, 18, 8};
    case 4: return {1.0, 22, 22};
    case 5: return {0.83, 23, 23};
    default: return {0.67, 26, 26};
    }
}

class Converter
{
public:
    QList<Block> run(GumboNode *root)
    {
        walk(root);
        flush();
        return m_out;
    }

private:
    struct Context
    {
        Block::Type type = Block::Paragraph;
        int level = 0;
        bool preformatted = false;
    };

    struct FigureBuilder
    {
        QStringList images;
        QList<Run> caption;
    };

    QList<Block> m_out;
    QList<Block> *m_target = &m_out;
    QList<Run> m_runs;
    Context m_context;
    int m_bold = 0;
    int m_italic = 0;
    bool m_inLink = false;
    QString m_href;
    bool m_lastWasSpace = false;
    bool m_atLineStart = true;
    bool m_inQuote = false;
    FigureBuilder *m_figure = nullptr;
    // While a list is built: its block, the current item's depth and marker,
    // and pictures met inside it (shown after the list).
    Block *m_list = nullptr;
    int m_listDepth = 0;
    QString m_itemMarker;
    QStringList m_listImages;

    void walkChildren(GumboNode *node)
    {
        const GumboVector &children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children
                                                                        : node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            walk(static_cast<GumboNode *>(children.data[i]));
    }

    void walk(GumboNode *node)
    {
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            walkChildren(node);
            return;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            appendText(QString::fromUtf8(node->v.text.text));
            return;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_TEMPLATE:
            return;
        case GUMBO_NODE_ELEMENT:
            element(node);
            return;
        }
    }

    void element(GumboNode *node)
    {
        const QString tag = tagName(node);
        if (droppedTags().contains(tag))
            return;
        if (tag == u"br") {
            lineBreak();
        } else if (tag == u"img") {
            picture(attribute(node, "src"));
        } else if (tag == u"b" || tag == u"strong") {
            ++m_bold;
            walkChildren(node);
            --m_bold;
        } else if (tag == u"i" || tag == u"em" || tag == u"cite" || tag == u"dfn" || tag == u"var") {
            ++m_italic;
            walkChildren(node);
            --m_italic;
        } else if (tag == u"a") {
            link(node);
        } else if (m_list) {
            listContent(node, tag);
        } else if (tag.size() == 2 && tag.front() == u'h' && tag.back() >= u'1' && tag.back() <= u'6') {
            block(node, {Block::Heading, tag.back().digitValue(), false});
        } else if (tag == u"blockquote") {
            quote(node);
        } else if (tag == u"figure") {
            figure(node);
        } else if (tag == u"figcaption") {
            caption(node);
        } else if (tag == u"ul" || tag == u"ol") {
            list(node, tag == u"ol");
        } else if (tag == u"pre") {
            block(node, {Block::Paragraph, 0, true});
        } else if (tag == u"hr") {
            flush();
        } else if (containerTags().contains(tag)) {
            block(node, {Block::Paragraph, 0, m_context.preformatted});
        } else {
            walkChildren(node);
        }
    }

    // Text -------------------------------------------------------------

    void appendText(const QString &text)
    {
        if (m_context.preformatted) {
            const QStringList lines = QString(text).remove(u'\r').split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    lineBreak();
                appendChars(lines[i]);
            }
            return;
        }
        // Collapsed as a browser does: a run of spaces becomes one space,
        // kept where it first occurs; none at the start of a line.
        QString chunk;
        for (QChar c : text) {
            if (isCollapsibleSpace(c)) {
                if (!m_atLineStart && !m_lastWasSpace) {
                    chunk += u' ';
                    m_lastWasSpace = true;
                }
                continue;
            }
            chunk += c;
            m_lastWasSpace = false;
            m_atLineStart = false;
        }
        appendChars(chunk);
    }

    void appendChars(const QString &chars)
    {
        if (chars.isEmpty())
            return;
        m_atLineStart = false;
        Run run;
        run.text = chars;
        run.bold = m_bold > 0;
        run.italic = m_italic > 0;
        run.link = m_inLink;
        run.href = m_inLink ? m_href : QString();
        if (!m_runs.isEmpty()) {
            Run &last = m_runs.last();
            if (!last.lineBreak && last.bold == run.bold && last.italic == run.italic && last.link == run.link
                && last.href == run.href) {
                last.text += chars;
                return;
            }
        }
        m_runs.append(run);
    }

    void lineBreak()
    {
        trimEnd(m_runs);
        Run run;
        run.lineBreak = true;
        m_runs.append(run);
        m_lastWasSpace = false;
        m_atLineStart = true;
    }

    void link(GumboNode *node)
    {
        const bool wasInLink = m_inLink;
        const QString previousHref = m_href;
        const QString href = attribute(node, "href").trimmed();
        m_inLink = true;
        // Addresses that will not be opened are shown but not offered.
        m_href = UrlLauncher::isAllowed(QUrl(href, QUrl::StrictMode)) ? href : QString();
        walkChildren(node);
        m_inLink = wasInLink;
        m_href = previousHref;
    }

    // Blocks -----------------------------------------------------------

    void block(GumboNode *node, Context context)
    {
        flush();
        const Context saved = m_context;
        m_context = context;
        walkChildren(node);
        flush();
        m_context = saved;
    }

    // Ends the pending text as a block of the current kind.
    void flush()
    {
        QList<Run> runs = std::exchange(m_runs, {});
        m_lastWasSpace = false;
        m_atLineStart = true;
        trimBreaks(runs);
        if (isBlank(runs))
            return;
        Block block;
        block.type = m_context.type;
        block.runs = runs;
        block.preformatted = m_context.preformatted;
        if (m_context.type == Block::Heading) {
            block.level = m_context.level;
            const HeadingLook look = headingLook(block.level);
            block.marginTop = look.marginTop;
            block.marginBottom = look.marginBottom;
        } else {
            block.marginTop = block.marginBottom = kBaseSize;
        }
        m_target->append(block);
    }

    void quote(GumboNode *node)
    {
        if (m_inQuote) { // a quotation inside a quotation reads as its paragraphs
            block(node, {Block::Paragraph, 0, false});
            return;
        }
        flush();
        Block quote;
        quote.type = Block::Quote;
        quote.marginTop = quote.marginBottom = 14;
        QList<Block> *savedTarget = m_target;
        const Context savedContext = m_context;
        m_target = &quote.children;
        m_context = {};
        m_inQuote = true;
        walkChildren(node);
        flush();
        m_inQuote = false;
        m_context = savedContext;
        m_target = savedTarget;
        if (!quote.children.isEmpty())
            m_target->append(quote);
    }

    void picture(const QString &source)
    {
        const QString address = source.trimmed();
        if (!isPictureAddress(address))
            return;
        if (m_list) {
            m_listImages.append(address);
        } else if (m_figure) {
            m_figure->images.append(address);
        } else {
            // A picture inside running text splits it.
            flush();
            Block figure;
            figure.type = Block::Figure;
            figure.images = {address};
            figure.marginTop = figure.marginBottom = kBaseSize;
            m_target->append(figure);
        }
    }

    // A figure gathers its pictures and caption into one block; anything
    // else inside it (a table, a pull quote) becomes blocks of its own.
    void figure(GumboNode *node)
    {
        if (m_figure) { // a gallery: pictures of inner figures join the outer one
            walkChildren(node);
            return;
        }
        flush();
        FigureBuilder builder;
        m_figure = &builder;
        walkChildren(node);
        flush();
        m_figure = nullptr;
        appendFigure(builder.images, builder.caption);
    }

    void caption(GumboNode *node)
    {
        flush();
        QList<Run> saved = std::exchange(m_runs, {});
        walkChildren(node);
        QList<Run> caption = std::exchange(m_runs, saved);
        trimBreaks(caption);
        m_lastWasSpace = false;
        m_atLineStart = true;
        if (isBlank(caption))
            return;
        if (m_figure) {
            if (!m_figure->caption.isEmpty())
                lineBreakInto(m_figure->caption);
            m_figure->caption += caption;
        } else {
            appendFigure({}, caption);
        }
    }

    static void lineBreakInto(QList<Run> &runs)
    {
        Run run;
        run.lineBreak = true;
        runs.append(run);
    }

    void appendFigure(const QStringList &images, const QList<Run> &caption)
    {
        if (images.isEmpty() && caption.isEmpty())
            return;
        Block figure;
        figure.type = Block::Figure;
        figure.images = images;
        figure.caption = caption;
        figure.marginTop = figure.marginBottom = kBaseSize;
        m_target->append(figure);
    }

    // Lists ------------------------------------------------------------

    void list(GumboNode *node, bool ordered)
    {
        flush();
        Block list;
        list.type = Block::List;
        list.ordered = ordered;
        list.marginTop = list.marginBottom = kBaseSize;
        m_list = &list;
        m_listDepth = 0;
        m_listImages.clear();
        listItems(node, ordered);
        m_list = nullptr;
        if (!list.items.isEmpty())
            m_target->append(list);
        for (const QString &image : std::exchange(m_listImages, {})) {
            Block figure;
            figure.type = Block::Figure;
            figure.images = {image};
            figure.marginTop = figure.marginBottom = kBaseSize;
            m_target->append(figure);
        }
    }

    void listItems(GumboNode *listNode, bool ordered)
    {
        bool ok = false;
        int number = attribute(listNode, "start").toInt(&ok);
        if (!ok)
            number = 1;
        const GumboVector &children = listNode->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            auto *child = static_cast<GumboNode *>(children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && tagName(child) == u"li") {
                endItem();
                m_itemMarker = ordered ? QString::number(number++) + u'.' : bullet(m_listDepth);
                walkChildren(child);
                endItem();
            } else {
                walk(child); // stray text or markup between items
            }
        }
        endItem();
    }

    static QString bullet(int depth)
    {
        switch (depth) {
        case 0: return u"•"_s;
        case 1: return u"◦"_s;
        default: return u"▪"_s;
        }
    }

    void endItem()
    {
        QList<Run> runs = std::exchange(m_runs, {});
        m_lastWasSpace = false;
        m_atLineStart = true;
        trimBreaks(runs);
        if (isBlank(runs))
            return;
        m_list->items.append({runs, m_listDepth, m_itemMarker});
    }

    // Inside a list item everything is running text, blocks start new
    // lines, and an inner list adds deeper items.
    void listContent(GumboNode *node, const QString &tag)
    {
        if (tag == u"ul" || tag == u"ol") {
            endItem();
            const QString marker = m_itemMarker;
            ++m_listDepth;
            listItems(node, tag == u"ol");
            --m_listDepth;
            m_itemMarker = marker;
            return;
        }
        if (tag == u"hr") {
            return;
        }
        const bool blockLike = containerTags().contains(tag) || tag == u"blockquote" || tag == u"figure"
                               || tag == u"figcaption" || tag == u"pre"
                               || (tag.size() == 2 && tag.front() == u'h' && tag.back().isDigit());
        if (blockLike && !m_runs.isEmpty() && !m_runs.constLast().lineBreak)
            lineBreak();
        walkChildren(node);
        if (blockLike && !m_runs.isEmpty() && !m_runs.constLast().lineBreak)
            lineBreak();
    }
};

QVariantList runsVariant(const QList<Run> &runs)
{
    QVariantList list;
    for (const Run &run : runs)
        list.append(QVariantMap{{u"text"_s, run.text},      {u"bold"_s, run.bold},
                                {u"italic"_s, run.italic},  {u"link"_s, run.link},
                                {u"href"_s, run.href},      {u"lineBreak"_s, run.lineBreak}});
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
    }
    return {};
}

} // namespace

QList<Block> parse(const QString &html)
{
    if (html.trimmed().isEmpty())
        return {};
    const QByteArray utf8 = html.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    if (!output)
        return {};
    QList<Block> blocks = Converter().run(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return blocks;
}

QString markup(const QList<Run> &runs)
{
    QString out;
    for (const Run &run : runs) {
        if (run.lineBreak) {
            out += u"<br/>"_s;
            continue;
        }
        QString piece = run.text.toHtmlEscaped();
        if (run.italic)
            piece = u"<i>"_s + piece + u"</i>"_s;
        if (run.bold)
            piece = u"<b>"_s + piece + u"</b>"_s;
        if (run.link && !run.href.isEmpty())
            piece = u"<a href=\""_s + run.href.toHtmlEscaped() + u"\" style=\"color:"_s + QLatin1String(kLinkColor)
                    + u";text-decoration:none\">"_s + piece + u"</a>"_s;
        else if (run.link)
            piece = u"<span style=\"color:"_s + QLatin1String(kLinkColor) + u"\">"_s + piece + u"</span>"_s;
        out += piece;
    }
    return out;
}

bool isPictureAddress(const QString &address)
{
    return PictureAddress::isAllowed(address);
}

QVariantList toVariant(const QList<Block> &blocks)
{
    QVariantList list;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks[i];
        QVariantMap map{{u"type"_s, typeName(block.type)},
                        {u"gapBefore"_s, i == 0 ? 0.0 : std::max(blocks[i - 1].marginBottom, block.marginTop)}};
        switch (block.type) {
        case Block::Paragraph:
        case Block::Heading: {
            QString text = markup(block.runs);
            if (block.preformatted)
                text = u"<span style=\"white-space:pre-wrap\">"_s + text + u"</span>"_s;
            map.insert(u"text"_s, text);
            map.insert(u"runs"_s, runsVariant(block.runs));
            map.insert(u"level"_s, block.level);
            map.insert(u"scale"_s, block.type == Block::Heading ? headingLook(block.level).scale : 1.0);
            break;
        }
        case Block::Quote:
            map.insert(u"blocks"_s, toVariant(block.children));
            break;
        case Block::Figure:
            map.insert(u"images"_s, block.images);
            map.insert(u"caption"_s, markup(block.caption));
            break;
        case Block::List: {
            QVariantList items;
            for (const ListItem &item : block.items)
                items.append(QVariantMap{{u"text"_s, markup(item.runs)},
                                         {u"depth"_s, item.depth},
                                         {u"marker"_s, item.marker}});
            map.insert(u"items"_s, items);
            map.insert(u"ordered"_s, block.ordered);
            break;
        }
        }
        list.append(map);
    }
    return list;
}

} // namespace ArticleContent

ArticleBlocks::ArticleBlocks(QObject *parent)
    : QObject(parent)
{
}

void ArticleBlocks::setHtml(const QString &html)
{
    if (html == m_html && !m_blocks.isEmpty())
        return;
    m_html = html;
    const QList<ArticleContent::Block> blocks = ArticleContent::parse(html);
    m_blocks = ArticleContent::toVariant(blocks);
    m_bottomMargin = blocks.isEmpty() ? 0 : blocks.constLast().marginBottom;
    emit blocksChanged();
}
