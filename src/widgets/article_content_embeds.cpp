/*
 * Turns the players an article embeds into Embed blocks, or into a short linked label where they
 * stand in running text. embed() reads an address and a kind from one element, blockEmbed()
 * handles the wrapper around one, and both end in appendEmbed(). The wrapper's class names reach
 * embed() through m_embedHint, which is set only while the wrapper is being handled and then put
 * back.
 */
#include "widgets/article_content_converter.h"

#include "widgets/article_content_runs.h"
#include "widgets/article_content_tree.h"

#include <QUrl>
#include <utility>

using namespace Qt::StringLiterals;

namespace ArticleContent::detail {

// Tests the path alone, so a file named photo.JPG matches even with ?w=300 after it, while a page
// whose query merely ends in .jpg does not. pictureOf() uses this to tell a link to the full
// picture from a link to a page.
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
        // The character before the suffix must be a dot: m.youtube.com has one at 13 - 11 - 1 = 1
        // and matches, notyoutube.com does not. The equality test comes first, so a host that gets
        // as far as at() is longer than the domain and the index is never negative.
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
    // The pattern is open at its end and the capture stops at the first character an id cannot
    // hold, so player options such as ?start=30 are dropped from the page's address.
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

void Converter::embed(GumboNode *node, const QString &tag)
{
    QString address;
    EmbedKind kind = EmbedKind::Frame;
    if (tag == u"video" || tag == u"audio") {
        kind = tag == u"video" ? EmbedKind::Video : EmbedKind::Audio;
        address = attribute(node, "src").trimmed();
        const GumboVector &children = node->v.element.children;
        // The element's own src wins; otherwise the first source child with a non-empty address
        // ends the loop.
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
        // The most specific knowledge wins: the wrapper's hint, then the host, then the declared
        // type. A Spotify address with type video/mp4 is thus Audio, and with none of the three
        // the kind stays Frame.
        if (m_embedHint)
            kind = *m_embedHint;
        else if (const auto byHost = kindByHost(address))
            kind = *byHost;
        else if (type.startsWith(u"video/"_s))
            kind = EmbedKind::Video;
        else if (type.startsWith(u"audio/"_s))
            kind = EmbedKind::Audio;
    }
    address = resolved(address);
    // An address that is not a web one is emptied, but the embed is still appended, so its place
    // in the article is kept.
    address = isWebAddress(address) ? pageAddress(address) : QString();
    // Its title tells several players apart ("Interview", "Trailer").
    appendEmbed(kind, address, attribute(node, "title").simplified().left(200));
}

void Converter::appendEmbed(EmbedKind kind, const QString &address, const QString &title)
{
    if (running()) { // in running text: its kind, as a link to it
        // The label must link to the player even inside another link, so the link state is swapped
        // for this one run and then restored. The title is not used here.
        const bool wasInLink = std::exchange(m_inLink, true);
        const QString previousHref = std::exchange(m_href, address);
        appendText(u" ["_s + kindTexts(kind).second + u"] "_s);
        m_inLink = wasInLink;
        m_href = previousHref;
        return;
    }
    // Text gathered so far has to become its block first, or it would land after the embed.
    flush();
    Block embed;
    embed.type = Block::Embed;
    embed.embedKind = kind;
    embed.address = address;
    embed.title = title;
    embed.align = m_align;
    embed.marginTop = embed.marginBottom = kBaseSize;
    m_target->append(embed);
}

// The editor's embed block: a player when the site could fetch it, else
// the bare address in its wrapper; either way a card, with its caption.
void Converter::blockEmbed(GumboNode *node)
{
    const QStringList names = classes(node);
    std::optional<EmbedKind> hint;
    if (names.contains(u"is-type-video"_s))
        hint = EmbedKind::Video;
    else if (names.contains(u"is-type-audio"_s) || names.contains(u"is-provider-spotify"_s)
             || names.contains(u"is-provider-soundcloud"_s))
        hint = EmbedKind::Audio;
    // A wrapper without a telling class keeps the hint of the one around it. Both ways out of this
    // function must restore the saved value.
    const std::optional<EmbedKind> saved = std::exchange(m_embedHint, hint ? hint : m_embedHint);
    if (!firstEmbedElement(node)) {
        QString text;
        collectText(node, text);
        const QString address = text.trimmed();
        // Text with a space inside is more than a bare address and is left to figure() below.
        if (isWebAddress(address) && !address.contains(u' ')) {
            flush();
            appendEmbed(hint ? *hint : kindByHost(address).value_or(EmbedKind::Frame), address);
            // Its caption follows it.
            FigureBuilder builder;
            // With m_figure set, caption() collects into the builder instead of appending a figure
            // of its own. The builder is local, so the pointer must be cleared before returning.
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
    // When the figure holds no picture, figure() gives its caption to the player that ends it.
    figure(node);
    m_embedHint = saved;
}

} // namespace ArticleContent::detail
