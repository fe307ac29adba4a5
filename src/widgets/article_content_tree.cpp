/*
 * Answers questions about nodes of a Gumbo parse tree and walks subtrees for text or an embed. The
 * tag sets hold lower-case names, so lookups in them rely on the lower-case result of tagName().
 * Alignment and direction take the surrounding value as `inherited` and hand it back when the
 * element asks for nothing, so a caller can pass each result on to the children. Functions that
 * read node->v.element need an element node; only the two recursive walks check the node type
 * themselves.
 */
#include "widgets/article_content_tree.h"

#include "widgets/article_content.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace ArticleContent::detail {

QString tagName(const GumboNode *node)
{
    const GumboElement &element = node->v.element;
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    // Gumbo has no name for an unknown tag, so it is cut from the source text: `<My-Tag a="1">`
    // gives "my-tag". The call narrows the piece in place, hence the local copy. The piece points
    // into the parsed HTML buffer, which must still be alive here.
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return QString::fromUtf8(original.data, qsizetype(original.length)).toLower();
}

QString attribute(const GumboNode *node, const char *name)
{
    const GumboAttribute *found = gumbo_get_attribute(&node->v.element.attributes, name);
    // A missing attribute and one with an empty value both come back empty; hasAttribute() tells
    // them apart.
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
    // A cheap substring test that spares most nodes the split. It can't decide alone: "left"
    // occurs in "alignleft" but is not a class there.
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
    // "hr" passes the first two tests and fails on the last character, since 'r' lies above '6'.
    return tag.size() == 2 && tag.front() == u'h' && tag.back() >= u'1' && tag.back() <= u'6';
}

bool isBlockTag(const QString &tag)
{
    // The tags named here are blocks that containerTags() leaves out, so testing that set alone
    // would take a list or a quotation for inline content.
    return containerTags().contains(tag) || isHeading(tag) || tag == u"blockquote" || tag == u"figure"
           || tag == u"figcaption" || tag == u"pre" || tag == u"ul" || tag == u"ol";
}

// The text-align a block element asks for (a style, the old align
// attribute, the editor's has-text-align-* class, <center>), else `inherited`.
int pictureAlignOf(const GumboNode *node, int inherited)
{
    // Only the class attribute counts here; a style or an align attribute has no effect. All three
    // names contain "align", so this test can skip the split without missing one.
    if (!attribute(node, "class").contains(u"align"_s))
        return inherited;
    const QStringList names = classes(node);
    // With several of these classes on one element, left wins over right, and right over center.
    if (names.contains(u"alignleft"_s))
        return AlignLeft;
    if (names.contains(u"alignright"_s))
        return AlignRight;
    if (names.contains(u"aligncenter"_s))
        return AlignCenter;
    return inherited;
}

int alignOf(const GumboNode *node, const QString &tag, int inherited)
{
    // The property must open the style or follow a semicolon, and a colon must come after it, so
    // "text-align-last" does not match. "color:red; TEXT-ALIGN: Right" captures "Right",
    // lower-cased below.
    static const QRegularExpression textAlign(u"(?:^|;)\\s*text-align\\s*:\\s*([a-z-]+)"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    QString value;
    if (const QString style = attribute(node, "style"); style.contains(u"text-align"_s, Qt::CaseInsensitive))
        value = textAlign.match(style).captured(1).toLower();
    // The next source is asked only while the value is empty. An unrecognised one still ends the
    // search: a style of "text-align: inherit" yields `inherited` even if the align attribute says
    // "right".
    if (value.isEmpty())
        value = attribute(node, "align").trimmed().toLower();
    if (value.isEmpty() && attribute(node, "class").contains(u"has-text-align-"_s)) {
        // The prefix is 15 characters long, so "has-text-align-right" leaves "right". If several
        // classes carry it, the last one wins.
        for (const QString &name : classes(node))
            if (name.startsWith(u"has-text-align-"_s))
                value = name.mid(15);
    }
    // Comes after the other sources because the tag overrides them: a center element styled
    // "text-align:left" is still centred.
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
    // Returns 0 instead of `inherited`, so a parent's 2 does not carry over to a child with
    // dir="auto".
    if (dir == u"auto")
        return 0;
    return inherited;
}

// The text a subtree holds, for deciding on its direction or reading an
// embed's bare address; hidden elements and captions excluded.
void collectText(const GumboNode *node, QString &out, int depth)
{
    // Text is appended as it stands, with no separator between elements: two adjacent paragraphs
    // "a" and "b" give "ab". `out` is never cleared, so the caller supplies an empty string if it
    // wants this subtree alone.
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        out += QString::fromUtf8(node->v.text.text);
        return;
    }
    // The depth limit bounds the recursion on deeply nested markup; elements below it add nothing.
    if (node->type != GUMBO_NODE_ELEMENT || depth > 4 * kMaxDepth)
        return;
    const QString tag = tagName(node);
    // The starting node is tested too, so a call on an embed or a figcaption itself appends
    // nothing.
    if (droppedTags().contains(tag) || embedTags().contains(tag) || tag == u"figcaption")
        return;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        collectText(static_cast<const GumboNode *>(children.data[i]), out, depth + 1);
}

const GumboNode *firstEmbedElement(const GumboNode *node, int depth)
{
    if (node->type != GUMBO_NODE_ELEMENT || depth > 4 * kMaxDepth)
        return nullptr;
    // The node is tested before its children, so an object wrapping an embed returns the object.
    // Null means none was found within the depth limit.
    if (embedTags().contains(tagName(node)))
        return node;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        if (const GumboNode *found = firstEmbedElement(static_cast<const GumboNode *>(children.data[i]), depth + 1))
            return found;
    return nullptr;
}

} // namespace ArticleContent::detail
