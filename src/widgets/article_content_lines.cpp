#include "widgets/article_content_lines.h"

#include "widgets/article_content.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QMetaProperty>
#include <QQuickWindow>
#include <QRawFont>
#include <QSGRectangleNode>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// What of the text moves or recolours its lines.
constexpr const char *kWatched[] = {
    "text",       "contentWidth",   "contentHeight",     "width",      "height",        "font",
    "color",      "leftPadding",    "rightPadding",      "topPadding", "bottomPadding", "effectiveHorizontalAlignment",
    "lineHeight", "lineHeightMode", "verticalAlignment", "wrapMode"};

// Where a block of `content` starts in `available` when aligned by `flags`,
// as the text item places its document.
qreal alignedStart(qreal content, qreal available, int flags, int end, int middle)
{
    if (flags & end)
        return available - content;
    if (flags & middle)
        return (available - content) / 2;
    return 0;
}

} // namespace

TextLines::TextLines(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    connect(this, &QQuickItem::xChanged, this, &TextLines::relayout);
    connect(this, &QQuickItem::yChanged, this, &TextLines::relayout);
}

void TextLines::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    if (m_target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    if (target) {
        const QMetaObject *meta = target->metaObject();
        const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("relayout()"));
        for (const char *name : kWatched) {
            const int index = meta->indexOfProperty(name);
            if (index >= 0 && meta->property(index).hasNotifySignal())
                connect(target, meta->property(index).notifySignal(), this, slot);
        }
    }
    relayout();
    emit targetChanged();
}

void TextLines::componentComplete()
{
    QQuickItem::componentComplete();
    relayout();
}

void TextLines::relayout()
{
    if (isComponentComplete())
        polish();
}

void TextLines::updatePolish()
{
    QList<Line> lines = measure();
    if (lines == m_lines)
        return;
    const bool counted = lines.size() != m_lines.size();
    m_lines = std::move(lines);
    m_changed = true;
    update();
    if (counted)
        emit countChanged();
}

QList<TextLines::Line> TextLines::measure() const
{
    QList<Line> lines;
    if (!m_target)
        return lines;
    // Only markup that names such runs has any; most paragraphs stop here.
    if (!m_target->property("text").toString().contains(u"title=\""_s))
        return lines;
    // The document the text item lays its rich text out in, and draws.
    const auto *document = m_target->findChild<QTextDocument *>(QString(), Qt::FindDirectChildrenOnly);
    if (!document)
        return lines;

    const auto number = [this](const char *name) { return m_target->property(name).toReal(); };
    const qreal left = number("leftPadding"), top = number("topPadding");
    const qreal availableWidth = m_target->width() - left - number("rightPadding");
    const qreal availableHeight = m_target->height() - top - number("bottomPadding");
    const QPointF origin
        = mapFromItem(m_target, QPointF(left
                                            + alignedStart(number("contentWidth"), availableWidth,
                                                           m_target->property("effectiveHorizontalAlignment").toInt(),
                                                           Qt::AlignRight, Qt::AlignHCenter),
                                        top
                                            + alignedStart(number("contentHeight"), availableHeight,
                                                           m_target->property("verticalAlignment").toInt(),
                                                           Qt::AlignBottom, Qt::AlignVCenter)));
    const QColor textColor = m_target->property("color").value<QColor>();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // On whole device pixels, so that a thin line stays sharp.
    const auto snap = [ratio](qreal v) { return std::round(v * ratio) / ratio; };

    QAbstractTextDocumentLayout *documentLayout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        const QPointF at = origin + documentLayout->blockBoundingRect(block).topLeft();
        const QString text = block.text();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QStringList title = format.toolTip().split(u' ');
            const bool struck = title.contains(ArticleContent::kStruckTitle);
            const bool underlined = title.contains(ArticleContent::kUnderlinedTitle);
            if (!struck && !underlined)
                continue;
            // A link's or a highlight's own colour, else the text's.
            const QColor color = format.foreground().style() == Qt::NoBrush ? textColor : format.foreground().color();
            const int from = fragment.position() - block.position(), to = from + fragment.length();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int lineEnd = line.textStart() + line.textLength();
                const int start = std::max(from, line.textStart());
                int end = std::min(to, lineEnd);
                // The spaces a line wraps at, and its break, show nothing.
                if (end == lineEnd)
                    while (end > start && text.at(end - 1).isSpace())
                        --end;
                if (end <= start)
                    continue;
                // Each run of glyphs in the face it is set in: its box across,
                // its baseline and x-height.
                for (const QGlyphRun &run : line.glyphRuns(start, end - start)) {
                    if (run.positions().isEmpty())
                        continue;
                    const QRawFont font = run.rawFont();
                    QRectF box = run.boundingRect();
                    if (box.width() <= 0) {
                        const QList<QPointF> advances = font.advancesForGlyphIndexes(run.glyphIndexes());
                        qreal low = run.positions().constFirst().x(), high = low;
                        for (qsizetype g = 0; g < run.positions().size() && g < advances.size(); ++g) {
                            low = std::min(low, run.positions()[g].x());
                            high = std::max(high, run.positions()[g].x() + advances[g].x());
                        }
                        box = QRectF(low, 0, high - low, 0);
                    }
                    const qreal baseline = at.y() + run.positions().constFirst().y();
                    const qreal thickness
                        = std::max(1 / ratio, snap(std::max(font.lineThickness(), font.pixelSize() / 16)));
                    const qreal x = at.x() + box.left();
                    if (struck)
                        lines.append(
                            {QRectF(x, snap(baseline - font.xHeight() / 2 - thickness / 2), box.width(), thickness),
                             color, baseline, false});
                    if (underlined)
                        lines.append({QRectF(x, snap(baseline + std::max(1 / ratio, snap(font.pixelSize() * 0.1))),
                                             box.width(), thickness),
                                      color, baseline, true});
                }
            }
        }
    }

    // Pieces that meet on one line are one line, at the height of its
    // widest piece: a comma set in another face does not bend it.
    std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) {
        return std::tuple(a.under, a.baseline, a.rect.left()) < std::tuple(b.under, b.baseline, b.rect.left());
    });
    QList<Line> joined;
    qreal widest = 0;
    for (const Line &line : std::as_const(lines)) {
        if (!joined.isEmpty()) {
            Line &last = joined.last();
            if (last.under == line.under && last.baseline == line.baseline && last.color == line.color
                && line.rect.left() <= last.rect.right() + 0.5) {
                const qreal right = std::max(last.rect.right(), line.rect.right());
                if (line.rect.width() > widest) {
                    widest = line.rect.width();
                    last.rect.moveTop(line.rect.top());
                    last.rect.setHeight(line.rect.height());
                }
                last.rect.setRight(right);
                continue;
            }
        }
        joined.append(line);
        widest = line.rect.width();
    }
    return joined;
}

QSGNode *TextLines::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (m_lines.isEmpty()) {
        delete old;
        return nullptr;
    }
    // On whole device pixels of the window, where text sits: a body's
    // margins put blocks on half pixels, and there a thin line would be
    // smeared over two rows (the software scene graph antialiases it).
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const qreal top = mapToScene(QPointF()).y();
    const qreal shift = std::round(top * ratio) / ratio - top;
    if (old && !m_changed && shift == m_shift)
        return old;
    // A new node rather than new children of the old one: the software scene
    // graph draws children added to a node it has already placed without
    // that node's transform.
    delete old;
    auto *root = new QSGNode;
    for (const Line &line : std::as_const(m_lines)) {
        QSGRectangleNode *node = window()->createRectangleNode();
        node->setRect(line.rect.translated(0, shift));
        node->setColor(line.color);
        root->appendChildNode(node);
    }
    m_changed = false;
    m_shift = shift;
    return root;
}
