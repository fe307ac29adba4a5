/*
 * Walks a gumbo tree depth first and rebuilds it as blocks of formatted runs. Text gathers in
 * m_runs with the look that the open inline tags give it at that moment; a block boundary flushes
 * it into one block at m_target, which is the output list or, within a quotation, the children of
 * the quote. State therefore has to be saved before a subtree is walked, flushed while still in
 * force, and put back afterwards. Inside list items, table cells and galleries, block tags go to
 * separate handlers.
 */
#include "widgets/article_content_converter.h"

#include "widgets/article_content_runs.h"
#include "widgets/article_content_tree.h"

#include "utils/url_launcher.h"

#include <QUrl>
#include <utility>

using namespace Qt::StringLiterals;

namespace ArticleContent::detail {

// Browser proportions, with the site's own margins for h2 and h3.
HeadingLook headingLook(int level)
{
    // Flushing a heading takes its two margins from here. Level 6 and any other value share the
    // default.
    switch (level) {
    case 1: return {2.0, 22, 22};
    case 2: return {1.5, 18, 8};
    case 3: return {1.17, 18, 8};
    case 4: return {1.0, 22, 22};
    case 5: return {0.83, 23, 23};
    default: return {0.67, 26, 26};
    }
}

// An address starting with "//" takes only the origin's scheme; one starting with a single "/"
// goes to the root of the origin's host, whatever path, query or fragment the origin has. Three
// slashes, other forms, or an origin without scheme or host leave the address unchanged.
QString Converter::resolved(const QString &address, const QUrl &origin)
{
    if (!address.startsWith(u'/') || origin.scheme().isEmpty() || origin.host().isEmpty())
        return address;
    if (address.startsWith(u"//"_s))
        return address.startsWith(u"///"_s) ? address : origin.scheme() + u':' + address;
    return origin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
           + address;
}

QList<Block> Converter::run(GumboNode *root)
{
    walk(root);
    // Text after the last block boundary is still pending here and would be lost without this.
    flush();
    return m_out;
}

void Converter::walkChildren(GumboNode *node)
{
    const GumboVector &children
        = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        walk(static_cast<GumboNode *>(children.data[i]));
}

void Converter::walk(GumboNode *node)
{
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT: walkChildren(node); return;
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA: appendText(QString::fromUtf8(node->v.text.text)); return;
    case GUMBO_NODE_COMMENT:
    case GUMBO_NODE_TEMPLATE: return;
    case GUMBO_NODE_ELEMENT:
        // The limit is 4 * 64 = 256 open elements. Beyond it tags, links and pictures are no
        // longer read, and the text takes the look in force here.
        if (m_depth >= kMaxTreeDepth) { // only its text, however it nests
            QString text;
            collectText(node, text);
            appendText(text);
            return;
        }
        ++m_depth;
        element(node);
        --m_depth;
        return;
    }
}

void Converter::element(GumboNode *node)
{
    const QString tag = tagName(node);
    if (embedTags().contains(tag)) {
        embed(node, tag);
        return;
    }
    if (droppedTags().contains(tag))
        return;
    // Alignment and direction set on a block apply to what it holds;
    // the text before it is a block of its own.
    const int savedAlign = m_align;
    const int savedDir = m_dir;
    // Skipped while running, since a flush would take the pending text away from its list item or
    // cell.
    if (!running() && !m_table && isBlockTag(tag)) {
        const int align = alignOf(node, tag, m_align);
        const int dir = dirOf(node, m_dir);
        if (align != m_align || dir != m_dir) {
            // flush() stamps the current alignment on the block, so the earlier text has to go out
            // before m_align changes.
            flush();
            m_align = align;
            m_dir = dir;
        }
    }
    dispatch(node, tag);
    m_align = savedAlign;
    m_dir = savedDir;
}

void Converter::dispatch(GumboNode *node, const QString &tag)
{
    // The order of the tests matters. Inline tags come first, so they work in cells, galleries and
    // lists too. The cell test precedes the list and table ones, so that a list in a cell becomes
    // lines of text. A figure that isGallery() accepts must be caught before the plain figure
    // test.
    if (tag == u"br") {
        lineBreak();
    } else if (tag == u"img") {
        picture(node);
    } else if (tag == u"b" || tag == u"strong") {
        inside(node, m_bold);
    } else if (tag == u"i" || tag == u"em" || tag == u"cite" || tag == u"dfn" || tag == u"var") {
        inside(node, m_italic);
    } else if (tag == u"del" || tag == u"s" || tag == u"strike") {
        inside(node, m_strike);
    } else if (tag == u"ins" || tag == u"u") {
        inside(node, m_underline);
    } else if (tag == u"code" || tag == u"kbd" || tag == u"samp" || tag == u"tt") {
        inside(node, m_mono);
    } else if (tag == u"mark") {
        inside(node, m_mark);
    } else if (tag == u"small") {
        inside(node, m_small);
    } else if (tag == u"big") {
        inside(node, m_big);
    } else if (tag == u"sub" || tag == u"sup") {
        // A value and not a counter, so the innermost tag wins: sup inside sub gives 1, then -1
        // again once it closes.
        const int saved = std::exchange(m_shift, tag == u"sub" ? -1 : 1);
        walkChildren(node);
        m_shift = saved;
    } else if (tag == u"a") {
        link(node);
    } else if (tag == u"q") {
        quotation(node);
    } else if (tag == u"abbr" || tag == u"acronym") {
        abbreviation(node);
    } else if (inCell()) {
        runningContent(node, tag);
    } else if (inGallery()) {
        galleryContent(node, tag);
    } else if (m_list) {
        listContent(node, tag);
    } else if (m_table) {
        tableContent(node, tag);
    } else if (isGallery(node)) {
        gallery(node);
    } else if (hasClass(node, u"wp-block-embed")) {
        blockEmbed(node);
    } else if (isHeading(tag)) {
        block(node, {Block::Heading, tag.back().digitValue(), false});
    } else if (tag == u"blockquote") {
        quote(node);
    } else if (tag == u"figure") {
        figure(node);
    } else if (tag == u"figcaption") {
        caption(node);
    } else if (tag == u"ul" || tag == u"ol") {
        list(node, tag == u"ol");
    } else if (tag == u"table") {
        table(node);
    } else if (tag == u"pre" && hasClass(node, u"wp-block-verse")) {
        block(node, {Block::Paragraph, 0, false, true});
    } else if (tag == u"pre") {
        block(node, {Block::Paragraph, 0, true});
    } else if (tag == u"dt") {
        ++m_bold;
        block(node, {Block::Paragraph, 0, false, false, m_context.indent});
        --m_bold;
    } else if (tag == u"dd") {
        // One step further in than the surroundings: a dd at the top gets an indent of 1, a dd
        // nested in it 2.
        block(node, {Block::Paragraph, 0, false, false, m_context.indent + 1});
    } else if (tag == u"hr") {
        rule();
    } else if (containerTags().contains(tag)) {
        block(node, {Block::Paragraph, 0, m_context.preformatted, m_context.verse, m_context.indent});
    } else {
        walkChildren(node);
    }
}

void Converter::inside(GumboNode *node, int &counter)
{
    // A count survives nesting: for b inside strong it goes 1, 2, 1, and the text after the inner
    // tag is still bold.
    ++counter;
    walkChildren(node);
    --counter;
}

void Converter::appendText(const QString &text)
{
    if (m_context.preformatted || m_context.verse) {
        // Removing the carriage returns first makes CR LF count as one line break.
        const QStringList lines = QString(text).remove(u'\r').split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                lineBreak();
            // Code keeps its lines whole: it scrolls sideways, unwrapped.
            appendChars(m_context.preformatted ? lines[i] : breakLongWords(lines[i]));
        }
        return;
    }
    // Collapsed as a browser does: a run of spaces becomes one space,
    // kept where it first occurs; none at the start of a line.
    QString chunk;
    // Both flags outlive the call, so spaces collapse across tags: "a " followed by " b" in a new
    // element gives "a b".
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
    appendChars(breakLongWords(chunk));
}

QString Converter::breakLongWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // The count carries over from run to run. A word of 250 letters gets a break before the 101st
    // and the 201st; 60 bold letters followed by 60 plain ones get it before the 41st plain one.
    for (QChar c : text) {
        if (c.isSpace() || c == kWordBreak || c == u'-') {
            m_wordLength = 0;
        } else if (++m_wordLength > kMaxWordLength) {
            out += kWordBreak;
            m_wordLength = 1;
        }
        out += c;
    }
    return out;
}

void Converter::appendChars(const QString &chars)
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
    run.strike = m_strike > 0;
    run.underline = m_underline > 0;
    run.mono = m_mono > 0;
    run.mark = m_mark > 0;
    run.small = m_small > 0;
    run.big = m_big > 0;
    run.shift = m_shift;
    // Text with the same look joins the last run, so a word split over several nodes stays in one
    // piece.
    if (!m_runs.isEmpty() && sameLook(m_runs.constLast(), run)) {
        m_runs.last().text += chars;
        return;
    }
    m_runs.append(run);
}

void Converter::lineBreak()
{
    m_wordLength = 0;
    trimEnd(m_runs);
    Run run;
    run.lineBreak = true;
    m_runs.append(run);
    m_lastWasSpace = false;
    m_atLineStart = true;
}

void Converter::link(GumboNode *node)
{
    // Two links side by side (a file's name and its download button)
    // read as two words, as the site's styles space them.
    if (!m_runs.isEmpty() && m_runs.constLast().link && !m_inLink && !m_lastWasSpace)
        appendChars(u" "_s);
    const bool wasInLink = m_inLink;
    const QString previousHref = m_href;
    // Resolved before the check, so that an address starting with a slash is judged in its full
    // form.
    const QString href = resolved(attribute(node, "href").trimmed());
    m_inLink = true;
    // Addresses that will not be opened are shown but not offered.
    m_href = UrlLauncher::isAllowed(QUrl(href, QUrl::StrictMode)) ? href : QString();
    walkChildren(node);
    m_inLink = wasInLink;
    m_href = previousHref;
}

// An inline quotation in the marks of its own language.
void Converter::quotation(GumboNode *node)
{
    QString text;
    collectText(node, text);
    // Judged before the walk, since the opening mark is needed first. A result of 1 means left to
    // right; anything else gets the angle marks.
    const bool latin = firstStrong(text) == 1;
    appendText(latin ? u"“"_s : u"«"_s);
    walkChildren(node);
    appendText(latin ? u"”"_s : u"»"_s);
}

// An abbreviation followed by its expansion, small, where the site gives one.
void Converter::abbreviation(GumboNode *node)
{
    walkChildren(node);
    QString shown;
    collectText(node, shown);
    const QString title = attribute(node, "title").simplified();
    // An expansion that only repeats the shown text is left out. With "CSS" shown and "Cascading
    // Style Sheets" as the title, the result is "CSS (Cascading Style Sheets)".
    if (title.isEmpty() || title == shown.simplified())
        return;
    ++m_small;
    appendText(u" ("_s + title + u')');
    --m_small;
}

bool Converter::rightToLeft(const QList<Run> &runs) const
{
    // A direction set by the markup wins, 2 being right to left; at 0 the text itself decides.
    if (m_dir)
        return m_dir == 2;
    return firstStrong(runs) != 1;
}

void Converter::block(GumboNode *node, Context context)
{
    // The first flush ends the outer text under the old context, the second ends the inner text
    // under the new one. Text, a paragraph and more text in one div hence give three blocks.
    flush();
    const Context saved = m_context;
    m_context = context;
    walkChildren(node);
    flush();
    m_context = saved;
}

// Ends the pending text as a block of the current kind.
QList<Run> Converter::takePending()
{
    QList<Run> runs = std::exchange(m_runs, {});
    // The spacing state starts afresh even when the text turns out blank, so whitespace between
    // two block tags neither makes a block nor affects the next one.
    m_lastWasSpace = false;
    m_atLineStart = true;
    m_wordLength = 0;
    trimBreaks(runs);
    if (isBlank(runs))
        runs.clear();
    return runs;
}

void Converter::flush()
{
    QList<Run> runs = takePending();
    if (runs.isEmpty())
        return;
    Block block;
    block.type = m_context.type;
    if (!m_context.preformatted)
        linkBareAddresses(runs);
    block.runs = runs;
    block.preformatted = m_context.preformatted;
    block.verse = m_context.verse;
    block.indent = m_context.indent;
    // Code reads left to right whatever the page's language.
    block.rightToLeft = !block.preformatted && rightToLeft(runs);
    block.align = block.preformatted ? AlignStart : m_align;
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

void Converter::rule()
{
    flush();
    Block rule;
    rule.type = Block::Rule;
    rule.marginTop = rule.marginBottom = 8;
    m_target->append(rule);
}

void Converter::quote(GumboNode *node)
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
    // Until it is restored, m_target points into this local quote, so blocks made in the walk
    // become its children. The flush after the walk must come before the restore, or the last
    // paragraph would land outside the quote.
    m_target = &quote.children;
    // A quote inside a definition starts with plain, unindented paragraphs.
    m_context = {};
    m_inQuote = true;
    walkChildren(node);
    flush();
    m_inQuote = false;
    m_context = savedContext;
    m_target = savedTarget;
    quote.rightToLeft = m_dir ? m_dir == 2 : firstStrong(quote.children) != 1;
    if (!quote.children.isEmpty())
        m_target->append(quote);
}

// Running text: blocks start new lines; a list inside a cell reads as
// lines with their markers.
void Converter::runningContent(GumboNode *node, const QString &tag)
{
    if (tag == u"hr") {
        if (inCell())
            breakLine();
        return;
    }
    if (inCell() && (tag == u"ul" || tag == u"ol")) {
        const QList<GumboNode *> items = listItemNodes(node);
        // Indexed in step with the items, so there must be one marker for each. Two ordered items
        // "a" and "b" become the lines "1. a" and "2. b".
        const QStringList itemMarkers = markers(node, tag == u"ol", 0);
        for (qsizetype i = 0; i < items.size(); ++i) {
            breakLine();
            appendText(itemMarkers[i] + u' ');
            walkChildren(items[i]);
        }
        breakLine();
        return;
    }
    const bool blockLike = isBlockTag(tag);
    // Asked for on both sides of a block; two neighbours still get a single break, since
    // breakLine() adds none after a break.
    if (blockLike)
        breakLine();
    walkChildren(node);
    if (blockLike)
        breakLine();
}

// A new line unless one has just begun.
void Converter::breakLine()
{
    // With nothing pending there is no break, so a cell does not open with an empty line.
    if (!m_runs.isEmpty() && !m_runs.constLast().lineBreak)
        lineBreak();
}

} // namespace ArticleContent::detail
