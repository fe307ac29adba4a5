#include "widgets/article_content.h"

#include "theme/app_theme.h"
#include "utils/picture_address.h"
#include "utils/url_launcher.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <gumbo.h>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace ArticleContent {

namespace {

// Bounding the input ---------------------------------------------------------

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

// The UTF-8 that gumbo is given: at most kMaxBodyBytes, cut between
// characters and outside tags, and no deeper than kMaxDepth.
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

// The parsed tree -------------------------------------------------------------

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

bool hasAttribute(const GumboNode *node, const char *name)
{
    return gumbo_get_attribute(&node->v.element.attributes, name) != nullptr;
}

QStringList classes(const GumboNode *node)
{
    return attribute(node, "class").split(u' ', Qt::SkipEmptyParts);
}

bool hasClass(const GumboNode *node, QStringView name)
{
    const QString all = attribute(node, "class");
    if (!all.contains(name))
        return false;
    return classes(node).contains(name);
}

// Elements whose content is never shown: code, forms and their controls,
// metadata.
const QSet<QString> &droppedTags()
{
    static const QSet<QString> tags{
        u"script"_s, u"style"_s,  u"frameset"_s, u"applet"_s,   u"param"_s,    u"form"_s,     u"input"_s,
        u"button"_s, u"select"_s, u"option"_s,   u"textarea"_s, u"noscript"_s, u"template"_s, u"svg"_s,
        u"math"_s,   u"canvas"_s, u"source"_s,   u"track"_s,    u"map"_s,      u"head"_s,     u"title"_s,
        u"meta"_s,   u"link"_s,   u"dialog"_s,   u"datalist"_s,
    };
    return tags;
}

// Frames and players: shown as a card with the address they would load;
// what they hold (fallback text, sources) is not shown as text.
const QSet<QString> &embedTags()
{
    static const QSet<QString> tags{u"iframe"_s, u"frame"_s, u"embed"_s, u"object"_s, u"video"_s, u"audio"_s};
    return tags;
}

// Elements laid out as blocks of their own; anything not listed here and not
// handled separately is inline and only passes its content on.
const QSet<QString> &containerTags()
{
    static const QSet<QString> tags{
        u"html"_s,    u"body"_s,    u"p"_s,        u"div"_s,     u"section"_s, u"article"_s, u"header"_s, u"footer"_s,
        u"main"_s,    u"aside"_s,   u"nav"_s,      u"address"_s, u"center"_s,  u"dl"_s,      u"dt"_s,     u"dd"_s,
        u"details"_s, u"summary"_s, u"table"_s,    u"thead"_s,   u"tbody"_s,   u"tfoot"_s,   u"tr"_s,     u"td"_s,
        u"th"_s,      u"caption"_s, u"fieldset"_s, u"legend"_s,  u"hgroup"_s,  u"li"_s,
    };
    return tags;
}

bool isHeading(const QString &tag)
{
    return tag.size() == 2 && tag.front() == u'h' && tag.back() >= u'1' && tag.back() <= u'6';
}

bool isBlockTag(const QString &tag)
{
    return containerTags().contains(tag) || isHeading(tag) || tag == u"blockquote" || tag == u"figure"
           || tag == u"figcaption" || tag == u"pre" || tag == u"ul" || tag == u"ol";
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

// Whether two runs look the same, so that their texts can share one run.
bool sameLook(const Run &a, const Run &b)
{
    return !a.lineBreak && !b.lineBreak && a.bold == b.bold && a.italic == b.italic && a.link == b.link
           && a.href == b.href && a.strike == b.strike && a.underline == b.underline && a.mono == b.mono
           && a.mark == b.mark && a.small == b.small && a.shift == b.shift;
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

int firstStrong(const QList<Block> &blocks);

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

// The text-align a block element asks for (a style, the old align
// attribute, the editor's has-text-align-* class, <center>), else `inherited`.
int alignOf(const GumboNode *node, const QString &tag, int inherited)
{
    static const QRegularExpression textAlign(u"(?:^|;)\\s*text-align\\s*:\\s*([a-z-]+)"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    QString value;
    if (const QString style = attribute(node, "style"); style.contains(u"text-align"_s, Qt::CaseInsensitive))
        value = textAlign.match(style).captured(1).toLower();
    if (value.isEmpty())
        value = attribute(node, "align").trimmed().toLower();
    if (value.isEmpty() && attribute(node, "class").contains(u"has-text-align-"_s)) {
        for (const QString &name : classes(node))
            if (name.startsWith(u"has-text-align-"_s))
                value = name.mid(15);
    }
    if (tag == u"center")
        value = u"center"_s;
    if (value == u"left")
        return AlignLeft;
    if (value == u"right")
        return AlignRight;
    if (value == u"center" || value == u"middle")
        return AlignCenter;
    if (value == u"justify")
        return AlignJustify;
    if (value == u"start")
        return AlignStart;
    if (value == u"end")
        return AlignEnd;
    return inherited;
}

// 1 for dir="ltr", 2 for dir="rtl", else `inherited`.
int dirOf(const GumboNode *node, int inherited)
{
    const QString dir = attribute(node, "dir").trimmed().toLower();
    if (dir == u"ltr")
        return 1;
    if (dir == u"rtl")
        return 2;
    if (dir == u"auto")
        return 0;
    return inherited;
}

// The text a subtree holds, for deciding on its direction or reading an
// embed's bare address; hidden elements and captions excluded.
void collectText(const GumboNode *node, QString &out, int depth = 0)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        out += QString::fromUtf8(node->v.text.text);
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT || depth > 4 * kMaxDepth)
        return;
    const QString tag = tagName(node);
    if (droppedTags().contains(tag) || embedTags().contains(tag) || tag == u"figcaption")
        return;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        collectText(static_cast<const GumboNode *>(children.data[i]), out, depth + 1);
}

const GumboNode *firstEmbedElement(const GumboNode *node, int depth = 0)
{
    if (node->type != GUMBO_NODE_ELEMENT || depth > 4 * kMaxDepth)
        return nullptr;
    if (embedTags().contains(tagName(node)))
        return node;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        if (const GumboNode *found = firstEmbedElement(static_cast<const GumboNode *>(children.data[i]), depth + 1))
            return found;
    return nullptr;
}

bool isPictureFile(const QString &address)
{
    static const QRegularExpression file(u"\\.(jpe?g|png|gif|webp|avif|bmp)$"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    return isPictureAddress(address) && file.match(QUrl(address).path()).hasMatch();
}

// What kind of player an address loads, by its host.
std::optional<EmbedKind> kindByHost(const QString &address)
{
    const QString host = QUrl(address).host().toLower();
    const auto is = [&host](QStringView domain) {
        return host == domain || (host.endsWith(domain) && host.at(host.size() - domain.size() - 1) == u'.');
    };
    if (is(u"youtube.com") || is(u"youtube-nocookie.com") || is(u"youtu.be") || is(u"vimeo.com")
        || is(u"dailymotion.com") || is(u"tiktok.com") || is(u"ted.com"))
        return EmbedKind::Video;
    if (is(u"soundcloud.com") || is(u"spotify.com") || is(u"anchor.fm") || is(u"mixcloud.com"))
        return EmbedKind::Audio;
    return std::nullopt;
}

// The page a player's address belongs to, where it is known: a YouTube or
// Vimeo player opens as the video's own page.
QString pageAddress(const QString &address)
{
    static const QRegularExpression youtube(
        u"^https?://(?:www\\.)?youtube(?:-nocookie)?\\.com/embed/([A-Za-z0-9_-]+)"_s);
    static const QRegularExpression vimeo(u"^https?://player\\.vimeo\\.com/video/([0-9]+)"_s);
    if (const auto m = youtube.match(address); m.hasMatch())
        return u"https://www.youtube.com/watch?v="_s + m.captured(1);
    if (const auto m = vimeo.match(address); m.hasMatch())
        return u"https://vimeo.com/"_s + m.captured(1);
    return address;
}

// An embed's kind as the view names it, and as the reader reads it.
std::pair<QString, QString> kindTexts(EmbedKind kind)
{
    switch (kind) {
    case EmbedKind::Video: return {u"video"_s, u"فيديو"_s};
    case EmbedKind::Audio: return {u"audio"_s, u"صوت"_s};
    case EmbedKind::Frame: break;
    }
    return {u"frame"_s, u"محتوى مضمّن"_s};
}

QString toRoman(int n)
{
    static const std::pair<int, const char16_t *> parts[]
        = {{1000, u"m"}, {900, u"cm"}, {500, u"d"}, {400, u"cd"}, {100, u"c"}, {90, u"xc"}, {50, u"l"},
           {40, u"xl"},  {10, u"x"},   {9, u"ix"},  {5, u"v"},    {4, u"iv"},  {1, u"i"}};
    QString out;
    for (const auto &[value, letters] : parts)
        for (; n >= value; n -= value)
            out += QStringView(letters);
    return out;
}

QString toLetters(qint64 n)
{
    QString out;
    for (; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(char16_t(u'a' + (n - 1) % 26)));
    return out;
}

// An ordered list's number in the style of its type attribute.
QString counter(qint64 number, const QString &type)
{
    if (number > 0 && (type == u"a" || type == u"A")) {
        const QString letters = toLetters(number);
        return type == u"A" ? letters.toUpper() : letters;
    }
    if (number > 0 && number < 4000 && (type == u"i" || type == u"I")) {
        const QString roman = toRoman(int(number));
        return type == u"I" ? roman.toUpper() : roman;
    }
    return QString::number(number);
}

inline constexpr int kMaxTreeDepth = 4 * kMaxDepth;
inline constexpr int kMaxColumns = 100;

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
    int m_shift = 0;
    bool m_inLink = false;
    QString m_href;
    bool m_lastWasSpace = false;
    bool m_atLineStart = true;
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

    void walkChildren(GumboNode *node)
    {
        const GumboVector &children
            = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            walk(static_cast<GumboNode *>(children.data[i]));
    }

    void walk(GumboNode *node)
    {
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT: walkChildren(node); return;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: appendText(QString::fromUtf8(node->v.text.text)); return;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_TEMPLATE: return;
        case GUMBO_NODE_ELEMENT:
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

    void element(GumboNode *node)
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
        if (!running() && !m_table && isBlockTag(tag)) {
            const int align = alignOf(node, tag, m_align);
            const int dir = dirOf(node, m_dir);
            if (align != m_align || dir != m_dir) {
                flush();
                m_align = align;
                m_dir = dir;
            }
        }
        dispatch(node, tag);
        m_align = savedAlign;
        m_dir = savedDir;
    }

    void dispatch(GumboNode *node, const QString &tag)
    {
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
        } else if (tag == u"sub" || tag == u"sup") {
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
        } else if (tag == u"pre") {
            block(node, {Block::Paragraph, 0, true});
        } else if (tag == u"hr") {
            rule();
        } else if (containerTags().contains(tag)) {
            block(node, {Block::Paragraph, 0, m_context.preformatted});
        } else {
            walkChildren(node);
        }
    }

    void inside(GumboNode *node, int &counter)
    {
        ++counter;
        walkChildren(node);
        --counter;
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
        run.strike = m_strike > 0;
        run.underline = m_underline > 0;
        run.mono = m_mono > 0;
        run.mark = m_mark > 0;
        run.small = m_small > 0;
        run.shift = m_shift;
        if (!m_runs.isEmpty() && sameLook(m_runs.constLast(), run)) {
            m_runs.last().text += chars;
            return;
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
        // Two links side by side (a file's name and its download button)
        // read as two words, as the site's styles space them.
        if (!m_runs.isEmpty() && m_runs.constLast().link && !m_inLink && !m_lastWasSpace)
            appendChars(u" "_s);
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

    // An inline quotation in the marks of its own language.
    void quotation(GumboNode *node)
    {
        QString text;
        collectText(node, text);
        const bool latin = firstStrong(text) == 1;
        appendText(latin ? u"“"_s : u"«"_s);
        walkChildren(node);
        appendText(latin ? u"”"_s : u"»"_s);
    }

    // An abbreviation followed by its expansion, small, where the site gives one.
    void abbreviation(GumboNode *node)
    {
        walkChildren(node);
        QString shown;
        collectText(node, shown);
        const QString title = attribute(node, "title").simplified();
        if (title.isEmpty() || title == shown.simplified())
            return;
        ++m_small;
        appendText(u" ("_s + title + u')');
        --m_small;
    }

    // Blocks -----------------------------------------------------------

    bool rightToLeft(const QList<Run> &runs) const
    {
        if (m_dir)
            return m_dir == 2;
        return firstStrong(runs) != 1;
    }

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
        if (!m_context.preformatted)
            linkBareAddresses(runs);
        block.runs = runs;
        block.preformatted = m_context.preformatted;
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

    void rule()
    {
        flush();
        Block rule;
        rule.type = Block::Rule;
        rule.marginTop = rule.marginBottom = 8;
        m_target->append(rule);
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
        quote.rightToLeft = m_dir ? m_dir == 2 : firstStrong(quote.children) != 1;
        if (!quote.children.isEmpty())
            m_target->append(quote);
    }

    Picture pictureOf(GumboNode *node) const
    {
        Picture picture;
        picture.address = attribute(node, "src").trimmed();
        // Pictures loaded late by a script keep their address aside.
        if (!isPictureAddress(picture.address))
            picture.address = attribute(node, "data-src").trimmed();
        picture.full = m_inLink && isPictureFile(m_href) ? m_href : picture.address;
        picture.alt = attribute(node, "alt").simplified();
        picture.width = std::clamp(attribute(node, "width").toInt(), 0, 100000);
        picture.height = std::clamp(attribute(node, "height").toInt(), 0, 100000);
        if (!picture.width || !picture.height)
            picture.width = picture.height = 0;
        return picture;
    }

    Block figureBlock(const QList<Picture> &pictures, const QList<Run> &caption) const
    {
        Block figure;
        figure.type = Block::Figure;
        figure.pictures = pictures;
        for (const Picture &picture : pictures)
            figure.images.append(picture.address);
        figure.caption = caption;
        figure.marginTop = figure.marginBottom = kBaseSize;
        figure.align = m_align;
        figure.rightToLeft = m_dir ? m_dir == 2 : firstStrong(figure) != 1;
        return figure;
    }

    void picture(GumboNode *node)
    {
        const Picture picture = pictureOf(node);
        if (!isPictureAddress(picture.address)) {
            return;
        } else if (inCell()) { // a cell holds text: the picture's description stands for it
            if (!picture.alt.isEmpty())
                appendText(u' ' + picture.alt + u' ');
        } else if (m_figure) {
            m_figure->pictures.append(picture);
        } else if (m_list) {
            m_listTrailing.append(figureBlock({picture}, {}));
        } else {
            // A picture inside running text splits it.
            flush();
            m_target->append(figureBlock({picture}, {}));
        }
    }

    // A figure gathers its pictures and caption into one block; anything
    // else inside it (a table, a player, a pull quote) becomes blocks of its
    // own, and the caption goes to a table or player when there is no picture.
    void figure(GumboNode *node)
    {
        if (m_figure) { // pictures of inner figures join the outer one
            walkChildren(node);
            return;
        }
        flush();
        FigureBuilder builder;
        m_figure = &builder;
        const qsizetype before = m_target->size();
        walkChildren(node);
        flush();
        m_figure = nullptr;
        if (builder.pictures.isEmpty() && m_target->size() > before) {
            Block &last = m_target->last();
            if ((last.type == Block::Table || last.type == Block::Embed) && last.caption.isEmpty()) {
                last.caption = builder.caption;
                return;
            }
        }
        appendFigure(builder.pictures, builder.caption);
    }

    static bool isGallery(GumboNode *node)
    {
        if (!attribute(node, "class").contains(u"gallery"_s))
            return false;
        const QStringList names = classes(node);
        return names.contains(u"gallery"_s) || names.contains(u"wp-block-gallery"_s)
               || names.contains(u"blocks-gallery-grid"_s) || names.contains(u"tiled-gallery"_s);
    }

    // A gallery: its pictures, each with its own caption, and a caption of
    // the whole; laid out as a grid.
    void gallery(GumboNode *node)
    {
        if (m_figure) { // a figure that holds a gallery is that gallery
            m_figure->gallery = true;
            walkChildren(node);
            return;
        }
        flush();
        FigureBuilder builder;
        builder.gallery = true;
        m_figure = &builder;
        walkChildren(node);
        QList<Run> rest = std::exchange(m_runs, {});
        m_lastWasSpace = false;
        m_atLineStart = true;
        m_figure = nullptr;
        trimBreaks(rest);
        if (!isBlank(rest)) {
            if (!builder.caption.isEmpty())
                lineBreakInto(builder.caption);
            builder.caption += rest;
        }
        appendFigure(builder.pictures, builder.caption);
    }

    void galleryContent(GumboNode *node, const QString &tag)
    {
        if (tag == u"figcaption" || tag == u"dd") {
            caption(node);
        } else if (tag == u"figure" || tag == u"li" || tag == u"dl"
                   || (tag == u"div" && hasClass(node, u"gallery-item"))) {
            ++m_figure->itemDepth;
            walkChildren(node);
            --m_figure->itemDepth;
        } else {
            walkChildren(node);
        }
    }

    void caption(GumboNode *node)
    {
        if (!inGallery())
            flush();
        QList<Run> saved = std::exchange(m_runs, {});
        const bool savedSpace = std::exchange(m_lastWasSpace, false);
        const bool savedLineStart = std::exchange(m_atLineStart, true);
        walkChildren(node);
        QList<Run> caption = std::exchange(m_runs, saved);
        trimBreaks(caption);
        linkBareAddresses(caption);
        m_lastWasSpace = inGallery() ? savedSpace : false;
        m_atLineStart = inGallery() ? savedLineStart : true;
        if (isBlank(caption))
            return;
        QList<Run> *into = nullptr;
        if (inGallery() && m_figure->itemDepth > 0 && !m_figure->pictures.isEmpty())
            into = &m_figure->pictures.last().caption;
        else if (m_figure)
            into = &m_figure->caption;
        if (!into) {
            appendFigure({}, caption);
            return;
        }
        if (!into->isEmpty())
            lineBreakInto(*into);
        *into += caption;
    }

    static void lineBreakInto(QList<Run> &runs)
    {
        Run run;
        run.lineBreak = true;
        runs.append(run);
    }

    void appendFigure(const QList<Picture> &pictures, const QList<Run> &caption)
    {
        if (pictures.isEmpty() && caption.isEmpty())
            return;
        m_target->append(figureBlock(pictures, caption));
    }

    // Players and frames ---------------------------------------------

    void embed(GumboNode *node, const QString &tag)
    {
        QString address;
        EmbedKind kind = EmbedKind::Frame;
        if (tag == u"video" || tag == u"audio") {
            kind = tag == u"video" ? EmbedKind::Video : EmbedKind::Audio;
            address = attribute(node, "src").trimmed();
            const GumboVector &children = node->v.element.children;
            for (unsigned i = 0; address.isEmpty() && i < children.length; ++i) {
                auto *child = static_cast<GumboNode *>(children.data[i]);
                if (child->type == GUMBO_NODE_ELEMENT && tagName(child) == u"source")
                    address = attribute(child, "src").trimmed();
            }
        } else {
            address = attribute(node, tag == u"object" ? "data" : "src").trimmed();
            if (address.isEmpty())
                address = attribute(node, "data-src").trimmed();
            const QString type = attribute(node, "type").toLower();
            if (m_embedHint)
                kind = *m_embedHint;
            else if (const auto byHost = kindByHost(address))
                kind = *byHost;
            else if (type.startsWith(u"video/"_s))
                kind = EmbedKind::Video;
            else if (type.startsWith(u"audio/"_s))
                kind = EmbedKind::Audio;
        }
        address = isWebAddress(address) ? pageAddress(address) : QString();
        appendEmbed(kind, address);
    }

    void appendEmbed(EmbedKind kind, const QString &address)
    {
        if (running()) { // in running text: its kind, as a link to it
            const bool wasInLink = std::exchange(m_inLink, true);
            const QString previousHref = std::exchange(m_href, address);
            appendText(u" ["_s + kindTexts(kind).second + u"] "_s);
            m_inLink = wasInLink;
            m_href = previousHref;
            return;
        }
        flush();
        Block embed;
        embed.type = Block::Embed;
        embed.embedKind = kind;
        embed.address = address;
        embed.align = m_align;
        embed.marginTop = embed.marginBottom = kBaseSize;
        m_target->append(embed);
    }

    // The editor's embed block: a player when the site could fetch it, else
    // the bare address in its wrapper; either way a card, with its caption.
    void blockEmbed(GumboNode *node)
    {
        const QStringList names = classes(node);
        std::optional<EmbedKind> hint;
        if (names.contains(u"is-type-video"_s))
            hint = EmbedKind::Video;
        else if (names.contains(u"is-type-audio"_s) || names.contains(u"is-provider-spotify"_s)
                 || names.contains(u"is-provider-soundcloud"_s))
            hint = EmbedKind::Audio;
        const std::optional<EmbedKind> saved = std::exchange(m_embedHint, hint ? hint : m_embedHint);
        if (!firstEmbedElement(node)) {
            QString text;
            collectText(node, text);
            const QString address = text.trimmed();
            if (isWebAddress(address) && !address.contains(u' ')) {
                flush();
                appendEmbed(hint ? *hint : kindByHost(address).value_or(EmbedKind::Frame), address);
                // Its caption follows it.
                FigureBuilder builder;
                m_figure = &builder;
                const GumboVector &children = node->v.element.children;
                for (unsigned i = 0; i < children.length; ++i) {
                    auto *child = static_cast<GumboNode *>(children.data[i]);
                    if (child->type == GUMBO_NODE_ELEMENT && tagName(child) == u"figcaption")
                        caption(child);
                }
                m_figure = nullptr;
                m_target->last().caption = builder.caption;
                m_embedHint = saved;
                return;
            }
        }
        figure(node);
        m_embedHint = saved;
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
        m_listTrailing.clear();
        listItems(node, ordered);
        m_list = nullptr;
        list.rightToLeft = m_dir ? m_dir == 2 : firstStrong(list) != 1;
        if (!list.items.isEmpty())
            m_target->append(list);
        for (const Block &trailing : std::exchange(m_listTrailing, {}))
            m_target->append(trailing);
    }

    static QList<GumboNode *> listItemNodes(GumboNode *listNode)
    {
        QList<GumboNode *> items;
        const GumboVector &children = listNode->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            auto *child = static_cast<GumboNode *>(children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && tagName(child) == u"li")
                items.append(child);
        }
        return items;
    }

    // The markers of a list's items: numbers from `start` (by default 1, or
    // the count when reversed), down when reversed, reset by an item's
    // `value`, in the style of `type`; bullets by depth.
    static QStringList markers(GumboNode *listNode, bool ordered, int depth)
    {
        const QList<GumboNode *> items = listItemNodes(listNode);
        QStringList out;
        const bool reversed = hasAttribute(listNode, "reversed");
        bool ok = false;
        // The attributes are read as 32-bit numbers, as browsers do; the
        // count goes on in 64 bits, so that it never wraps at their edge.
        qint64 number = attribute(listNode, "start").trimmed().toInt(&ok);
        if (!ok)
            number = reversed ? items.size() : 1;
        const QString type = attribute(listNode, "type").trimmed();
        for (GumboNode *item : items) {
            if (!ordered) {
                out.append(bullet(depth));
                continue;
            }
            if (const int value = attribute(item, "value").trimmed().toInt(&ok); ok)
                number = value;
            out.append(counter(number, type) + u'.');
            number += reversed ? -1 : 1;
        }
        return out;
    }

    void listItems(GumboNode *listNode, bool ordered)
    {
        const QStringList itemMarkers = markers(listNode, ordered, m_listDepth);
        qsizetype index = 0;
        const GumboVector &children = listNode->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            auto *child = static_cast<GumboNode *>(children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && tagName(child) == u"li") {
                endItem();
                m_itemMarker = itemMarkers.value(index++);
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
        linkBareAddresses(runs);
        m_list->items.append({runs, m_listDepth, m_itemMarker});
    }

    // Inside a list item an inner list adds deeper items; everything else
    // is running text.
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
        runningContent(node, tag);
    }

    // Running text: blocks start new lines; a list inside a cell reads as
    // lines with their markers.
    void runningContent(GumboNode *node, const QString &tag)
    {
        if (tag == u"hr") {
            if (inCell())
                breakLine();
            return;
        }
        if (inCell() && (tag == u"ul" || tag == u"ol")) {
            const QList<GumboNode *> items = listItemNodes(node);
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
        if (blockLike)
            breakLine();
        walkChildren(node);
        if (blockLike)
            breakLine();
    }

    // A new line unless one has just begun.
    void breakLine()
    {
        if (!m_runs.isEmpty() && !m_runs.constLast().lineBreak)
            lineBreak();
    }

    // Tables -----------------------------------------------------------

    void table(GumboNode *node)
    {
        flush();
        TableBuilder builder;
        builder.block.type = Block::Table;
        builder.block.marginTop = builder.block.marginBottom = kBaseSize;
        builder.block.align = m_align;
        m_table = &builder;
        const Context savedContext = std::exchange(m_context, {});
        walkChildren(node);
        endRow();
        m_context = savedContext;
        m_table = nullptr;
        QList<Run> stray = std::exchange(m_runs, {});
        m_lastWasSpace = false;
        m_atLineStart = true;

        Block &grid = builder.block;
        bool shows = false;
        for (const TableRow &row : grid.rows)
            for (const TableCell &cell : row.cells) {
                grid.columns = std::max(grid.columns, cell.column + cell.span);
                shows = shows || !isBlank(cell.runs);
            }
        if (shows) {
            // Short rows are filled out so that every row draws its borders.
            grid.rows.removeIf([](const TableRow &row) { return row.cells.isEmpty(); });
            for (TableRow &row : grid.rows) {
                const TableCell last = row.cells.constLast();
                for (int column = last.column + last.span; column < grid.columns; ++column)
                    row.cells.append(emptyCell(column, last.header));
            }
            grid.rightToLeft = m_dir ? m_dir == 2 : firstStrong(grid) != 1;
            m_target->append(grid);
        }
        trimBreaks(stray);
        if (!isBlank(stray)) {
            m_runs = stray;
            flush();
        }
    }

    static TableCell emptyCell(int column, bool header)
    {
        TableCell cell;
        cell.column = column;
        cell.header = header;
        return cell;
    }

    void tableContent(GumboNode *node, const QString &tag)
    {
        TableBuilder &t = *m_table;
        if (tag == u"caption") {
            QList<Run> saved = std::exchange(m_runs, {});
            m_atLineStart = true;
            walkChildren(node);
            QList<Run> caption = std::exchange(m_runs, saved);
            trimBreaks(caption);
            if (!isBlank(caption))
                t.block.caption = caption;
        } else if (tag == u"thead") {
            const bool saved = std::exchange(t.inHead, true);
            walkChildren(node);
            t.inHead = saved;
        } else if (tag == u"tr") {
            startRow();
            walkChildren(node);
            endRow();
        } else if (tag == u"td" || tag == u"th") {
            cell(node, tag);
        } else if (tag != u"colgroup" && tag != u"col") {
            walkChildren(node);
        }
    }

    void startRow()
    {
        TableBuilder &t = *m_table;
        endRow();
        t.block.rows.append(TableRow());
        t.rowOpen = true;
        t.column = 0;
        t.rowCover = t.cover;
        for (int &rows : t.cover)
            rows = std::max(0, rows - 1);
    }

    // Columns of the current row that a cell above spans into.
    void skipCovered(qsizetype upTo)
    {
        TableBuilder &t = *m_table;
        while (t.column < upTo && t.column < t.rowCover.size() && t.rowCover[t.column] > 0) {
            t.block.rows.last().cells.append(emptyCell(t.column, false));
            ++t.column;
        }
    }

    void endRow()
    {
        TableBuilder &t = *m_table;
        if (!t.rowOpen)
            return;
        for (; t.column < t.rowCover.size(); ++t.column)
            if (t.rowCover[t.column] > 0)
                t.block.rows.last().cells.append(emptyCell(t.column, false));
        t.rowOpen = false;
    }

    void cell(GumboNode *node, const QString &tag)
    {
        TableBuilder &t = *m_table;
        if (!t.rowOpen)
            startRow();
        skipCovered(kMaxColumns);
        if (t.column >= kMaxColumns)
            return;
        TableCell cell;
        cell.header = tag == u"th" || t.inHead;
        cell.column = t.column;
        cell.span = std::clamp(attribute(node, "colspan").trimmed().toInt(), 1, kMaxColumns - t.column);
        cell.align = alignOf(node, tag, AlignStart);
        const int rowSpan = std::clamp(attribute(node, "rowspan").trimmed().toInt(), 1, 1000);
        if (t.cover.size() < cell.column + cell.span)
            t.cover.resize(cell.column + cell.span);
        for (int column = cell.column; column < cell.column + cell.span; ++column)
            t.cover[column] = std::max(t.cover[column], rowSpan - 1);
        t.column += cell.span;

        QList<Run> saved = std::exchange(m_runs, {});
        m_lastWasSpace = false;
        m_atLineStart = true;
        t.inCell = true;
        if (cell.header)
            ++m_bold;
        walkChildren(node);
        if (cell.header)
            --m_bold;
        t.inCell = false;
        cell.runs = std::exchange(m_runs, saved);
        m_lastWasSpace = false;
        m_atLineStart = true;
        trimBreaks(cell.runs);
        linkBareAddresses(cell.runs);
        t.block.rows.last().cells.append(cell);
    }
};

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

Body parseBody(const QString &html)
{
    Body body;
    if (html.trimmed().isEmpty())
        return body;
    const QByteArray utf8 = boundedInput(html, &body.truncated);
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    if (output) {
        body.blocks = Converter().run(output->root);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    if (body.truncated) {
        Block notice;
        notice.type = Block::Notice;
        Run run;
        run.text = u"اقتُطع نص المقال هنا لطوله؛ تابع قراءته على الموقع."_s;
        notice.runs = {run};
        notice.marginTop = notice.marginBottom = kBaseSize;
        body.blocks.append(notice);
    }
    return body;
}

QList<Block> parse(const QString &html)
{
    return parseBody(html).blocks;
}

QString markup(const QList<Run> &runs, const QString &monoFamily)
{
    QString family = monoFamily;
    family.remove(u'\'').remove(u'"').remove(u';').remove(u'<').remove(u'>').remove(u'&');
    QString out;
    for (const Run &run : runs) {
        if (run.lineBreak) {
            out += u"<br/>"_s;
            continue;
        }
        QString piece = run.text.toHtmlEscaped();
        if (run.shift < 0)
            piece = u"<sub>"_s + piece + u"</sub>"_s;
        else if (run.shift > 0)
            piece = u"<sup>"_s + piece + u"</sup>"_s;
        if (run.small)
            piece = u"<small>"_s + piece + u"</small>"_s;
        if (run.mono)
            piece = u"<span style=\"font-family:'"_s + family + u"'\">"_s + piece + u"</span>"_s;
        if (run.mark)
            piece = u"<span style=\"background-color:"_s + AppTheme::mark().name() + u";color:"_s
                    + AppTheme::onMark().name() + u"\">"_s + piece + u"</span>"_s;
        if (run.strike)
            piece = u"<s>"_s + piece + u"</s>"_s;
        if (run.underline)
            piece = u"<u>"_s + piece + u"</u>"_s;
        if (run.italic)
            piece = u"<i>"_s + piece + u"</i>"_s;
        if (run.bold)
            piece = u"<b>"_s + piece + u"</b>"_s;
        if (run.link && !run.href.isEmpty())
            piece = u"<a href=\""_s + run.href.toHtmlEscaped() + u"\" style=\"color:"_s + AppTheme::link().name()
                    + u";text-decoration:none\">"_s + piece + u"</a>"_s;
        else if (run.link)
            piece = u"<span style=\"color:"_s + AppTheme::link().name() + u"\">"_s + piece + u"</span>"_s;
        out += piece;
    }
    return out;
}

bool isPictureAddress(const QString &address)
{
    return PictureAddress::isAllowed(address);
}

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

namespace {

ArticleBlocks::Result convert(const QString &html, const QString &monoFamily)
{
    const ArticleContent::Body body = ArticleContent::parseBody(html);
    ArticleBlocks::Result result;
    result.blocks = ArticleContent::toVariant(body.blocks, monoFamily);
    result.truncated = body.truncated;
    result.bottomMargin = body.blocks.isEmpty() ? 0 : body.blocks.constLast().marginBottom;
    return result;
}

} // namespace

ArticleBlocks::ArticleBlocks(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] {
        const QFuture<Result> future = m_watcher.future();
        if (future.isValid() && future.resultCount() > 0)
            apply(future.result());
    });
}

ArticleBlocks::~ArticleBlocks() = default;

QString ArticleBlocks::monoFamily()
{
    static const QString family = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                      ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                      : u"monospace"_s;
    return family;
}

void ArticleBlocks::setHtml(const QString &html)
{
    if (html == m_html)
        return;
    m_html = html;
    emit htmlChanged();
    if (html.trimmed().isEmpty()) {
        m_watcher.setFuture(QFuture<Result>());
        apply({});
        return;
    }
    m_ready = false;
    m_blocks.clear();
    m_truncated = false;
    m_bottomMargin = 0;
    emit blocksChanged();
    // Parsed on a worker; the watcher drops what belongs to an earlier html
    // (a new future replaces it) or arrives after this object is gone.
    auto promise = std::make_shared<QPromise<Result>>();
    m_watcher.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, html, family = monoFamily()] {
        promise->start();
        promise->addResult(convert(html, family));
        promise->finish();
    });
}

void ArticleBlocks::apply(const Result &result)
{
    m_blocks = result.blocks;
    m_truncated = result.truncated;
    m_bottomMargin = result.bottomMargin;
    m_ready = true;
    emit blocksChanged();
}
