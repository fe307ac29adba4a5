#include "widgets/article_content_runs.h"

#include "theme/app_theme.h"

using namespace Qt::StringLiterals;

namespace ArticleContent::detail {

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

// Whether two runs look the same, so that their texts can share one run.
bool sameLook(const Run &a, const Run &b)
{
    return !a.lineBreak && !b.lineBreak && a.bold == b.bold && a.italic == b.italic && a.link == b.link
           && a.href == b.href && a.strike == b.strike && a.underline == b.underline && a.mono == b.mono
           && a.mark == b.mark && a.small == b.small && a.big == b.big && a.shift == b.shift;
}

// 1 when the first strong character is left to right, 2 when it is right
// to left, 0 when there is none.
int firstStrong(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirL: return 1;
        case QChar::DirR:
        case QChar::DirAL: return 2;
        default: break;
        }
    }
    return 0;
}

int firstStrong(const QList<Run> &runs)
{
    for (const Run &run : runs)
        if (const int found = firstStrong(run.text))
            return found;
    return 0;
}

int firstStrong(const Block &block)
{
    if (int found = firstStrong(block.runs))
        return found;
    for (const ListItem &item : block.items)
        if (int found = firstStrong(item.runs))
            return found;
    for (const TableRow &row : block.rows)
        for (const TableCell &cell : row.cells)
            if (int found = firstStrong(cell.runs))
                return found;
    if (int found = firstStrong(block.caption))
        return found;
    for (const Picture &picture : block.pictures)
        if (int found = firstStrong(picture.caption))
            return found;
    return firstStrong(block.children);
}

int firstStrong(const QList<Block> &blocks)
{
    for (const Block &block : blocks)
        if (int found = firstStrong(block))
            return found;
    return 0;
}

bool isWebAddress(const QString &address)
{
    return isPictureAddress(address);
}

// An address on a line of its own becomes a link, as it would be a tap away
// in a browser that turned it into an embed.
void linkBareAddresses(QList<Run> &runs)
{
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= runs.size(); ++i) {
        if (i < runs.size() && !runs[i].lineBreak)
            continue;
        QString text;
        bool linked = false;
        for (qsizetype k = lineStart; k < i; ++k) {
            text += runs[k].text;
            linked = linked || runs[k].link;
        }
        const QString address = text.trimmed();
        if (!linked && !address.isEmpty() && !address.contains(u' ')
            && (address.startsWith(u"http://"_s, Qt::CaseInsensitive)
                || address.startsWith(u"https://"_s, Qt::CaseInsensitive))
            && isWebAddress(address)) {
            for (qsizetype k = lineStart; k < i; ++k) {
                runs[k].link = true;
                runs[k].href = address;
            }
        }
        lineStart = i + 1;
    }
}

} // namespace ArticleContent::detail

namespace ArticleContent {

QString markup(const QList<Run> &runs, const QString &monoFamily, qsizetype focusedFrom, qsizetype focusedTo)
{
    QString family = monoFamily;
    family.remove(u'\'').remove(u'"').remove(u';').remove(u'<').remove(u'>').remove(u'&');
    QString out;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const Run &run = runs[i];
        if (run.lineBreak) {
            out += u"<br/>"_s;
            continue;
        }
        QString piece = run.text.toHtmlEscaped();
        if (run.shift < 0)
            piece = u"<sub>"_s + piece + u"</sub>"_s;
        else if (run.shift > 0)
            piece = u"<sup>"_s + piece + u"</sup>"_s;
        // The monospace face stands about a fifth taller than the body's at
        // the same size: one step down reads as the text around it.
        if (run.small || run.mono)
            piece = u"<small>"_s + piece + u"</small>"_s;
        else if (run.big)
            piece = u"<big>"_s + piece + u"</big>"_s;
        if (run.mono)
            piece = u"<span style=\"font-family:'"_s + family + u"'\">"_s + piece + u"</span>"_s;
        if (run.mark)
            piece = u"<span style=\"background-color:"_s + AppTheme::mark().name() + u";color:"_s
                    + AppTheme::onMark().name() + u"\">"_s + piece + u"</span>"_s;
        // Named, not drawn: the text engine's own lines sit where they
        // cannot be read in the body's face (see TextLines).
        if (run.strike || run.underline) {
            QStringList title;
            if (run.strike)
                title << kStruckTitle.toString();
            if (run.underline)
                title << kUnderlinedTitle.toString();
            piece = u"<span title=\""_s + title.join(u' ') + u"\">"_s + piece + u"</span>"_s;
        }
        if (run.italic)
            piece = u"<i>"_s + piece + u"</i>"_s;
        if (run.bold)
            piece = u"<b>"_s + piece + u"</b>"_s;
        if (run.link && !run.href.isEmpty() && i >= focusedFrom && i < focusedTo)
            piece = u"<a href=\""_s + run.href.toHtmlEscaped() + u"\" style=\"color:"_s + AppTheme::onBrand().name()
                    + u";background-color:"_s + AppTheme::link().name() + u";text-decoration:underline\">"_s + piece
                    + u"</a>"_s;
        else if (run.link && !run.href.isEmpty())
            piece = u"<a href=\""_s + run.href.toHtmlEscaped() + u"\" style=\"color:"_s + AppTheme::link().name()
                    + u";text-decoration:none\">"_s + piece + u"</a>"_s;
        else if (run.link)
            piece = u"<span style=\"color:"_s + AppTheme::link().name() + u"\">"_s + piece + u"</span>"_s;
        out += piece;
    }
    return out;
}

} // namespace ArticleContent
