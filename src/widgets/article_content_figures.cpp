#include "widgets/article_content_converter.h"

#include "widgets/article_content_runs.h"
#include "widgets/article_content_tree.h"

#include <QScopeGuard>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace ArticleContent::detail {

// The candidates of a srcset (or, for pictures loaded late by a script,
// data-srcset): "address [descriptor], ...", where an address may itself
// hold commas but no spaces.
QList<PictureSource> Converter::sourcesOf(GumboNode *node) const
{
    QString set = attribute(node, "srcset");
    if (set.trimmed().isEmpty())
        set = attribute(node, "data-srcset");
    QList<PictureSource> sources;
    qsizetype i = 0;
    const qsizetype n = std::min<qsizetype>(set.size(), 64 * 1024);
    while (i < n && sources.size() < 32) {
        while (i < n && (set[i].isSpace() || set[i] == u','))
            ++i;
        const qsizetype start = i;
        while (i < n && !set[i].isSpace())
            ++i;
        QString address = set.mid(start, i - start);
        QString descriptor;
        if (address.endsWith(u',')) {
            address.chop(1);
        } else {
            const qsizetype descriptorStart = i;
            while (i < n && set[i] != u',')
                ++i;
            descriptor = set.mid(descriptorStart, i - descriptorStart).trimmed().toLower();
        }
        if (address.isEmpty())
            continue;
        PictureSource source;
        source.address = resolved(address);
        bool ok = false;
        if (descriptor.endsWith(u'w')) {
            source.width = std::clamp(descriptor.chopped(1).toInt(&ok), 0, 100000);
        } else if (descriptor.endsWith(u'x')) {
            source.density = std::clamp(descriptor.chopped(1).toDouble(&ok), 0.0, 16.0);
        }
        if (isPictureAddress(source.address))
            sources.append(source);
    }
    return sources;
}

Picture Converter::pictureOf(GumboNode *node) const
{
    Picture picture;
    picture.address = resolved(attribute(node, "src").trimmed());
    // Pictures loaded late by a script keep their address aside.
    if (!isPictureAddress(picture.address))
        picture.address = resolved(attribute(node, "data-src").trimmed());
    picture.sources = sourcesOf(node);
    if (!isPictureAddress(picture.address) && !picture.sources.isEmpty())
        picture.address = picture.sources.constFirst().address;
    // For the viewer: the site's original file, the linked one, the
    // largest offered, else the large form a gallery plugin names.
    const PictureSource *largest = nullptr;
    for (const PictureSource &source : picture.sources)
        if (source.width > 0 && (!largest || source.width > largest->width))
            largest = &source;
    const QString original = resolved(attribute(node, "data-orig-file").trimmed());
    const QString large = resolved(attribute(node, "data-large-file").trimmed());
    if (isPictureAddress(original))
        picture.full = original;
    else if (m_inLink && isPictureFile(m_href))
        picture.full = m_href;
    else if (largest)
        picture.full = largest->address;
    else if (isPictureAddress(large))
        picture.full = large;
    else
        picture.full = picture.address;
    picture.alt = attribute(node, "alt").simplified();
    picture.width = std::clamp(attribute(node, "width").toInt(), 0, 100000);
    picture.height = std::clamp(attribute(node, "height").toInt(), 0, 100000);
    if (!picture.width || !picture.height)
        picture.width = picture.height = 0;
    return picture;
}

Block Converter::figureBlock(const QList<Picture> &pictures, const QList<Run> &caption) const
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

void Converter::picture(GumboNode *node)
{
    const Picture picture = pictureOf(node);
    if (!isPictureAddress(picture.address)) {
        return;
    } else if (inCell()) { // a cell holds text: the picture's description stands for it
        if (!picture.alt.isEmpty())
            appendText(u' ' + picture.alt + u' ');
    } else if (m_figure) {
        m_figure->pictures.append(picture);
    } else {
        Block figure = figureBlock({picture}, {});
        figure.align = pictureAlignOf(node, figure.align);
        if (m_list) {
            m_listTrailing.append(figure);
            return;
        }
        // A picture inside running text splits it.
        flush();
        m_target->append(figure);
    }
}

// A figure gathers its pictures and caption into one block; anything
// else inside it (a table, a player, a pull quote) becomes blocks of its
// own, and the caption goes to a table or player when there is no picture.
void Converter::figure(GumboNode *node)
{
    if (m_figure) { // pictures of inner figures join the outer one
        walkChildren(node);
        return;
    }
    flush();
    FigureBuilder builder;
    m_figure = &builder;
    const qsizetype before = m_target->size();
    const int savedAlign = std::exchange(m_align, pictureAlignOf(node, m_align));
    walkChildren(node);
    flush();
    m_figure = nullptr;
    const auto restore = qScopeGuard([&] { m_align = savedAlign; });
    if (builder.pictures.isEmpty() && m_target->size() > before) {
        Block &last = m_target->last();
        if ((last.type == Block::Table || last.type == Block::Embed) && last.caption.isEmpty()) {
            last.caption = builder.caption;
            return;
        }
    }
    appendFigure(builder.pictures, builder.caption);
}

bool Converter::isGallery(GumboNode *node)
{
    if (!attribute(node, "class").contains(u"gallery"_s))
        return false;
    const QStringList names = classes(node);
    return names.contains(u"gallery"_s) || names.contains(u"wp-block-gallery"_s)
           || names.contains(u"blocks-gallery-grid"_s) || names.contains(u"tiled-gallery"_s);
}

// A gallery: its pictures, each with its own caption, and a caption of
// the whole; laid out as a grid.
void Converter::gallery(GumboNode *node)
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

void Converter::galleryContent(GumboNode *node, const QString &tag)
{
    if (tag == u"figcaption" || tag == u"dd") {
        caption(node);
    } else if (tag == u"figure" || tag == u"li" || tag == u"dl" || (tag == u"div" && hasClass(node, u"gallery-item"))) {
        ++m_figure->itemDepth;
        walkChildren(node);
        --m_figure->itemDepth;
    } else {
        walkChildren(node);
    }
}

void Converter::caption(GumboNode *node)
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

void Converter::lineBreakInto(QList<Run> &runs)
{
    Run run;
    run.lineBreak = true;
    runs.append(run);
}

void Converter::appendFigure(const QList<Picture> &pictures, const QList<Run> &caption)
{
    if (pictures.isEmpty() && caption.isEmpty())
        return;
    m_target->append(figureBlock(pictures, caption));
}

} // namespace ArticleContent::detail

namespace ArticleContent {

QStringList pictureOrder(const Picture &picture, qreal shownWidth, qreal pixelRatio)
{
    // Each source's width in pixels: given, or its density times the
    // picture's declared width (or the shown one).
    const qreal needed = std::max<qreal>(1, shownWidth) * std::max<qreal>(1, pixelRatio);
    const qreal declared = picture.width > 0 ? picture.width : std::max<qreal>(1, shownWidth);
    struct Sized
    {
        QString address;
        qreal width;
    };
    QList<Sized> sized;
    for (const PictureSource &source : picture.sources) {
        const qreal width = source.width > 0 ? source.width : declared * (source.density > 0 ? source.density : 1);
        sized.append({source.address, width});
    }
    std::stable_sort(sized.begin(), sized.end(), [](const Sized &a, const Sized &b) { return a.width < b.width; });
    const auto covering
        = std::find_if(sized.cbegin(), sized.cend(), [needed](const Sized &s) { return s.width >= needed - 0.5; });
    QStringList order;
    const auto add = [&order](const QString &address) {
        if (!address.isEmpty() && !order.contains(address))
            order.append(address);
    };
    // The covering one and the larger ones, nearest first; then the
    // smaller ones, largest first.
    for (auto it = covering; it != sized.cend(); ++it)
        add(it->address);
    for (auto it = std::make_reverse_iterator(covering); it != sized.crend(); ++it)
        add(it->address);
    add(picture.address);
    return order;
}

} // namespace ArticleContent
