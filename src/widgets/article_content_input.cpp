#include "widgets/article_content_input.h"

#include "widgets/article_content.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace ArticleContent::detail {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isTagNameByte(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

const QSet<QByteArray> &voidElements()
{
    static const QSet<QByteArray> names{"area",   "base",     "br",      "col",   "embed",  "hr",    "img",
                                        "input",  "link",     "meta",    "param", "source", "track", "wbr",
                                        "keygen", "basefont", "bgsound", "frame", "image"};
    return names;
}

// Elements whose content is raw text up to their own end tag.
const QSet<QByteArray> &rawTextElements()
{
    static const QSet<QByteArray> names{"script", "style",   "textarea", "title",    "xmp",
                                        "iframe", "noembed", "noframes", "noscript", "plaintext"};
    return names;
}

// Elements that a later start tag of the same name closes.
const QSet<QByteArray> &selfClosingByKind()
{
    static const QSet<QByteArray> names{"p", "li", "dt", "dd", "tr", "td", "th", "option"};
    return names;
}

// Block-level elements: a space stands for one that is left out, so that
// the words on either side stay apart.
const QSet<QByteArray> &blockNames()
{
    static const QSet<QByteArray> names{
        "p",      "div",        "li",         "ul",      "ol",     "h1",     "h2",    "h3",     "h4",       "h5",
        "h6",     "blockquote", "section",    "article", "table",  "tr",     "td",    "th",     "dd",       "dt",
        "dl",     "figure",     "figcaption", "pre",     "header", "footer", "aside", "nav",    "main",     "address",
        "center", "details",    "summary",    "caption", "tbody",  "thead",  "tfoot", "hgroup", "fieldset", "legend"};
    return names;
}

const QSet<QByteArray> &formattingNames()
{
    static const QSet<QByteArray> names{"a",    "b", "big",   "code",   "em",     "font", "i",
                                        "nobr", "s", "small", "strike", "strong", "tt",   "u"};
    return names;
}

// The index after the '>' that ends a tag whose name ends at `pos`, with
// quoted attribute values skipped; the input's size when it never ends.
qsizetype tagEnd(const QByteArray &in, qsizetype pos)
{
    const char *d = in.constData();
    const qsizetype n = in.size();
    bool afterEquals = false;
    while (pos < n) {
        const char c = d[pos];
        if (c == '>')
            return pos + 1;
        if (afterEquals && (c == '"' || c == '\'')) {
            const void *close = std::memchr(d + pos + 1, c, size_t(n - pos - 1));
            if (!close)
                return n;
            pos = static_cast<const char *>(close) - d + 1;
            afterEquals = false;
            continue;
        }
        if (c == '=')
            afterEquals = true;
        else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            afterEquals = false;
        ++pos;
    }
    return n;
}

// Where the end tag `</name` of a raw-text element begins, from `from` on,
// in any letter case; -1 when there is none.
qsizetype rawTextEnd(const QByteArray &in, const QByteArray &name, qsizetype from)
{
    for (qsizetype at = in.indexOf("</", from); at >= 0; at = in.indexOf("</", at + 2)) {
        if (at + 2 + name.size() > in.size())
            return -1;
        if (qstrnicmp(in.constData() + at + 2, name.constData(), size_t(name.size())) == 0
            && (at + 2 + name.size() == in.size() || !isTagNameByte(in[at + 2 + name.size()])))
            return at;
    }
    return -1;
}

// Nesting as an HTML parser would build it, roughly: start tags open
// elements (void ones excepted), end tags close up to the matching open one,
// and a start tag closes an open element of its own kind at the top (p, li,
// td...) or an open paragraph. Without `rewrite` it only tells (through
// `needed`) whether the input nests deeper than kMaxDepth or leaves
// formatting open at the end of its containers often enough to make the
// parser rebuild it over and over. With `rewrite` it returns the input with
// the start and end tags beyond kMaxDepth left out (a space for a block-level
// one, so the text stays readable) and an explicit end tag for each
// formatting element that only its container's end would close.
QByteArray limitNesting(const QByteArray &in, bool rewrite, bool *needed)
{
    QByteArray out;
    if (rewrite)
        out.reserve(in.size());
    QList<QByteArray> open;               // kept open elements, innermost last
    QHash<QByteArray, qsizetype> dropped; // left-out start tags awaiting their end tag
    qsizetype leftOpen = 0;
    bool deep = false;
    const char *d = in.constData();
    const qsizetype n = in.size();
    const auto copy = [&](qsizetype from, qsizetype to) {
        if (rewrite && to > from)
            out.append(d + from, to - from);
    };
    qsizetype i = 0;
    while (i < n) {
        const void *lt = std::memchr(d + i, '<', size_t(n - i));
        const qsizetype at = lt ? static_cast<const char *>(lt) - d : n;
        copy(i, at);
        if (at >= n)
            break;
        i = at;
        if (i + 1 < n && (d[i + 1] == '!' || d[i + 1] == '?')) { // comment, doctype, processing instruction
            const bool comment = n - i >= 4 && std::memcmp(d + i, "<!--", 4) == 0;
            const qsizetype close = comment ? in.indexOf("-->", i + 4) : in.indexOf('>', i);
            const qsizetype end = close < 0 ? n : close + (comment ? 3 : 1);
            copy(i, end);
            i = end;
            continue;
        }
        const bool closing = i + 1 < n && d[i + 1] == '/';
        const qsizetype nameStart = i + (closing ? 2 : 1);
        if (nameStart >= n || !isAsciiLetter(d[nameStart])) { // a "<" in the text
            copy(i, i + 1);
            ++i;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && isTagNameByte(d[nameEnd]))
            ++nameEnd;
        const QByteArray name = QByteArray(d + nameStart, nameEnd - nameStart).toLower();
        const qsizetype end = tagEnd(in, nameEnd);

        if (closing) {
            auto waiting = dropped.find(name);
            if (waiting != dropped.end() && *waiting > 0) {
                --*waiting;
                if (rewrite && blockNames().contains(name))
                    out.append(' ');
            } else {
                qsizetype match = open.size() - 1;
                while (match >= 0 && open[match] != name)
                    --match;
                if (match >= 0) {
                    for (qsizetype k = open.size() - 1; k > match; --k) {
                        if (formattingNames().contains(open[k])) {
                            ++leftOpen;
                            if (rewrite)
                                out.append("</" + open[k] + '>');
                        }
                    }
                    open.resize(match);
                }
                copy(i, end);
            }
            i = end;
            continue;
        }

        if (rawTextElements().contains(name)) {
            const qsizetype close = rawTextEnd(in, name, end);
            const qsizetype after = close < 0 ? n : tagEnd(in, close + 2 + name.size());
            if (open.size() < kMaxDepth)
                copy(i, after);
            else
                deep = true; // left out with what it holds
            i = after;
            continue;
        }
        if (voidElements().contains(name)) {
            copy(i, end);
            i = end;
            continue;
        }
        if (!open.isEmpty()
            && ((selfClosingByKind().contains(name) && open.constLast() == name)
                || (blockNames().contains(name) && open.constLast() == "p")))
            open.removeLast();
        if (open.size() >= kMaxDepth) {
            deep = true;
            ++dropped[name];
            if (rewrite && blockNames().contains(name))
                out.append(' ');
        } else {
            open.append(name);
            copy(i, end);
        }
        i = end;
    }
    if (needed)
        *needed = deep || leftOpen > kMaxDepth;
    return out;
}

} // namespace

QByteArray boundedInput(const QString &html, bool *truncated)
{
    QByteArray utf8 = html.toUtf8();
    *truncated = false;
    if (utf8.size() > kMaxBodyBytes) {
        qsizetype cut = kMaxBodyBytes;
        while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        if (utf8.lastIndexOf('<', cut - 1) > utf8.lastIndexOf('>', cut - 1))
            cut = utf8.lastIndexOf('<', cut - 1);
        utf8.truncate(cut);
        *truncated = true;
    }
    bool needed = false;
    limitNesting(utf8, false, &needed);
    if (needed)
        utf8 = limitNesting(utf8, true, nullptr);
    return utf8;
}

} // namespace ArticleContent::detail
