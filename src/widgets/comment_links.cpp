/*
 * Colours and underlines link ranges in a text document through a syntax highlighter, and finds
 * the address at a given position. Links and colour reach the highlighter through refresh(), while
 * the line height is applied by spaceLines(). The setters keep their values here, so they may be
 * called in any order: a document set later picks up what is stored.
 */
#include "widgets/comment_links.h"

#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// Positions count from the start of the document, not of a text block.
struct Range
{
    int start = 0;
    int length = 0;
    QString href;
};

QList<Range> rangesOf(const QVariantList &links)
{
    QList<Range> ranges;
    for (const QVariant &entry : links) {
        const QVariantMap link = entry.toMap();
        Range range{link.value(u"start"_s).toInt(), link.value(u"length"_s).toInt(), link.value(u"href"_s).toString()};
        // A missing key reads as 0 or an empty string, so entries without a length or an address
        // are dropped here.
        if (range.start >= 0 && range.length > 0 && !range.href.isEmpty())
            ranges.append(range);
    }
    return ranges;
}

} // namespace

// Formats the document's blocks as they are laid out; the text stays
// the plain text the TextEdit was given.
class LinkHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

    QList<Range> ranges;
    QColor color;

protected:
    void highlightBlock(const QString &text) override
    {
        const int blockStart = currentBlock().position();
        const int blockEnd = blockStart + int(text.size());
        QTextCharFormat format;
        format.setForeground(color);
        format.setFontUnderline(true);
        // Clips each range to this block. With a block at 10 holding 20 characters, a range at 25
        // of length 10 formats 5 characters from offset 15; the next block, at 31, takes the
        // remaining 4 from offset 0.
        for (const Range &range : std::as_const(ranges)) {
            const int from = std::max(range.start, blockStart);
            const int to = std::min(range.start + range.length, blockEnd);
            if (to > from)
                setFormat(from - blockStart, to - from, format);
        }
    }
};

CommentLinks::CommentLinks(QObject *parent)
    : QObject(parent)
{
}

CommentLinks::~CommentLinks()
{
    // The highlighter is a child of the text document and would outlive this object, along with
    // the connection whose lambda uses `this`. If the document went first, the QPointer is already
    // null.
    delete m_highlighter;
}

void CommentLinks::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    delete m_highlighter;
    m_document = document;
    if (document && document->textDocument()) {
        m_highlighter = new LinkHighlighter(document->textDocument());
        // The text may come after the document: space the lines it brings.
        connect(document->textDocument(), &QTextDocument::contentsChanged, m_highlighter, [this] { spaceLines(); });
    }
    refresh();
    spaceLines();
    emit documentChanged();
}

void CommentLinks::setLinks(const QVariantList &links)
{
    m_links = links;
    refresh();
    emit linksChanged();
}

void CommentLinks::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    refresh();
    emit colorChanged();
}

void CommentLinks::setLineHeight(qreal lineHeight)
{
    if (qFuzzyCompare(m_lineHeight, lineHeight))
        return;
    m_lineHeight = lineHeight;
    spaceLines();
    emit lineHeightChanged();
}

void CommentLinks::spaceLines()
{
    // Setting the format changes the contents once more.
    if (m_spacing || !m_document || !m_document->textDocument())
        return;
    m_spacing = true;
    QTextCursor cursor(m_document->textDocument());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // Proportional height is given in percent, so a multiple of 1.5 becomes 150.
    format.setLineHeight(m_lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    m_spacing = false;
}

void CommentLinks::refresh()
{
    if (!m_highlighter)
        return;
    m_highlighter->ranges = rangesOf(m_links);
    m_highlighter->color = m_color;
    // Must follow both assignments, as highlightBlock() reads them during this call.
    m_highlighter->rehighlight();
}

QString CommentLinks::linkAt(int position) const
{
    // The end is exclusive: a link at 5 of length 3 answers for 5, 6 and 7. Where ranges overlap,
    // the first in the list wins.
    for (const Range &range : rangesOf(m_links))
        if (position >= range.start && position < range.start + range.length)
            return range.href;
    return {};
}
