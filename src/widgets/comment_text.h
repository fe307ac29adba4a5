#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// A comment's HTML as plain paragraphs: the body renderer's reading of the
// markup (scripts, styles and frames dropped, addresses checked), kept as
// text with its line breaks, and the places of its links. Nothing of it is
// ever shown as rich text; a link is kept only for an http(s) address with
// a host, everything else is its text alone.
namespace CommentText {

struct Link
{
    qsizetype start = 0; // in the paragraph's text
    qsizetype length = 0;
    QString href;

    friend bool operator==(const Link &, const Link &) = default;
};

struct Paragraph
{
    QString text; // line breaks as "\n"
    QList<Link> links;

    friend bool operator==(const Paragraph &, const Paragraph &) = default;
};

// Longer comments are read up to here (UTF-16 code units); the site's own
// limit is 65,525 bytes.
inline constexpr qsizetype kMaxHtml = 65536;

// Safe off the UI thread.
QList<Paragraph> paragraphs(const QString &html);
// The paragraphs one after the other, a blank line between them.
QString plainText(const QList<Paragraph> &paragraphs);
// As QML reads them: [{text, links: [{start, length, href}]}].
QVariantList toVariant(const QList<Paragraph> &paragraphs);

} // namespace CommentText
