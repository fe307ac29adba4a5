#include "widgets/article_content_converter.h"

#include "widgets/article_content_runs.h"
#include "widgets/article_content_tree.h"

using namespace Qt::StringLiterals;

namespace ArticleContent::detail {

namespace {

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

} // namespace

void Converter::list(GumboNode *node, bool ordered)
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

QList<GumboNode *> Converter::listItemNodes(GumboNode *listNode)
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
QStringList Converter::markers(GumboNode *listNode, bool ordered, int depth)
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

void Converter::listItems(GumboNode *listNode, bool ordered)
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

QString Converter::bullet(int depth)
{
    switch (depth) {
    case 0: return u"•"_s;
    case 1: return u"◦"_s;
    default: return u"▪"_s;
    }
}

void Converter::endItem()
{
    QList<Run> runs = takePending();
    if (runs.isEmpty())
        return;
    linkBareAddresses(runs);
    m_list->items.append({runs, m_listDepth, m_itemMarker});
}

// Inside a list item an inner list adds deeper items; everything else
// is running text.
void Converter::listContent(GumboNode *node, const QString &tag)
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

} // namespace ArticleContent::detail
