/*
 * Flattens the blocks parsed from HTML into a list of plain paragraphs with link ranges.
 * paragraphs() parses the markup and hands the blocks to Reader, which turns each list of runs
 * into one paragraph, trims it and drops it if nothing is left. Link starts count from the
 * beginning of their own paragraph, so code that changes the text must move the links too.
 * plainText() and toVariant() convert the finished list.
 */
#include "widgets/comment_text.h"

#include "utils/format.h"
#include "utils/url_launcher.h"
#include "widgets/article_content.h"

#include <QUrl>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace CommentText {

namespace {

bool isWebAddress(const QString &href)
{
    // Both conditions must hold: a mailto address fails on its scheme, whatever isAllowed() says.
    const QUrl url(href, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return (scheme == "http"_L1 || scheme == "https"_L1) && UrlLauncher::isAllowed(url);
}

// Trims white space at both ends, moving the links with the text.
void trim(Paragraph &paragraph)
{
    qsizetype begin = 0;
    qsizetype end = paragraph.text.size();
    while (begin < end && isWhiteSpace(paragraph.text.at(begin)))
        ++begin;
    while (end > begin && isWhiteSpace(paragraph.text.at(end - 1)))
        --end;
    // The text is cut before the links are clipped, because the loop below needs the new size as
    // its upper limit.
    paragraph.text = paragraph.text.mid(begin, end - begin);
    QList<Link> kept;
    for (Link link : std::as_const(paragraph.links)) {
        // For "  see here " with a link at 6 of length 5, `begin` is 2 and the trimmed text has 8
        // characters: the link becomes start 4, length 4. A link lying wholly in the trimmed space
        // ends up with no length and is dropped.
        const qsizetype from = std::max(link.start - begin, qsizetype(0));
        const qsizetype to = std::min(link.start + link.length - begin, paragraph.text.size());
        if (to <= from)
            continue;
        link.start = from;
        link.length = to - from;
        kept.append(link);
    }
    paragraph.links = kept;
}

class Reader
{
public:
    void blocks(const QList<ArticleContent::Block> &blocks)
    {
        using ArticleContent::Block;
        for (const Block &block : blocks) {
            switch (block.type) {
            case Block::Paragraph:
            case Block::Heading:
            case Block::Notice: add(block.runs); break;
            // Quoted blocks join the same result list in order, with nothing marking them as a
            // quotation.
            case Block::Quote: this->blocks(block.children); break;
            case Block::List:
                for (const ArticleContent::ListItem &item : block.items)
                    add(item.runs, QString(item.depth * 2, u' ') + item.marker + u' ');
                break;
            case Block::Table:
                for (const ArticleContent::TableRow &row : block.rows) {
                    QList<ArticleContent::Run> runs;
                    for (const ArticleContent::TableCell &cell : row.cells) {
                        // Separates a cell from what came before it, so leading empty cells get no
                        // separator. The added text also keeps equal links in neighbouring cells
                        // from being merged by add().
                        if (!runs.isEmpty())
                            runs.append(ArticleContent::Run{u" · "_s});
                        runs.append(cell.runs);
                    }
                    add(runs);
                }
                add(block.caption);
                break;
            case Block::Figure:
            case Block::Embed: add(block.caption); break;
            case Block::Rule: break;
            }
        }
    }

    QList<Paragraph> result;

private:
    void add(const QList<ArticleContent::Run> &runs, const QString &prefix = {})
    {
        Paragraph paragraph;
        // The prefix goes in first, so the link starts taken below already count it.
        paragraph.text = prefix;
        for (const ArticleContent::Run &run : runs) {
            if (run.lineBreak) {
                paragraph.text += u'\n';
                continue;
            }
            const qsizetype start = paragraph.text.size();
            paragraph.text += run.text;
            // The text has been appended by now, so a run whose address is refused still shows its
            // words.
            if (!run.link || run.href.isEmpty() || run.text.isEmpty() || !isWebAddress(run.href))
                continue;
            // One link for one address, however many formats its text has.
            if (!paragraph.links.isEmpty()) {
                Link &last = paragraph.links.last();
                // Merges only runs that touch: "foo " at 0 and a bold "bar" at 4 with the same
                // address become one link of length 7. A line break in between keeps them apart.
                if (last.href == run.href && last.start + last.length == start) {
                    last.length += run.text.size();
                    continue;
                }
            }
            paragraph.links.append(Link{start, run.text.size(), run.href});
        }
        trim(paragraph);
        if (!paragraph.text.isEmpty())
            result.append(paragraph);
    }
};

} // namespace

QList<Paragraph> paragraphs(const QString &html)
{
    Reader reader;
    // Cutting before the parse bounds its work; the cut may fall inside a tag.
    reader.blocks(ArticleContent::parse(html.left(kMaxHtml)));
    return reader.result;
}

QString plainText(const QList<Paragraph> &paragraphs)
{
    QStringList texts;
    for (const Paragraph &paragraph : paragraphs)
        texts << paragraph.text;
    // Link positions don't apply to the joined text: after a paragraph "ab", position 0 of the
    // next one lies at 4.
    return texts.join(u"\n\n"_s);
}

QVariantList toVariant(const QList<Paragraph> &paragraphs)
{
    QVariantList list;
    for (const Paragraph &paragraph : paragraphs) {
        QVariantList links;
        // rangesOf() in comment_links.cpp looks these keys up by name, so a renamed key would make
        // it drop the link or misplace it.
        for (const Link &link : paragraph.links)
            links.append(QVariantMap{{u"start"_s, link.start}, {u"length"_s, link.length}, {u"href"_s, link.href}});
        list.append(QVariantMap{{u"text"_s, paragraph.text}, {u"links"_s, links}});
    }
    return list;
}

} // namespace CommentText
