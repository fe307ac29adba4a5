#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <gumbo.h>

// Reading the parsed HTML tree: names, attributes, classes, and what an
// element asks for (alignment, direction).
namespace ArticleContent::detail {

QString tagName(const GumboNode *node);

QString attribute(const GumboNode *node, const char *name);

bool hasAttribute(const GumboNode *node, const char *name);

QStringList classes(const GumboNode *node);

bool hasClass(const GumboNode *node, QStringView name);

// Elements whose content is never shown: code, forms and their controls,
// metadata.
const QSet<QString> &droppedTags();

// Frames and players: shown as a card with the address they would load;
// what they hold (fallback text, sources) is not shown as text.
const QSet<QString> &embedTags();

// Elements laid out as blocks of their own; anything not listed here and not
// handled separately is inline and only passes its content on.
const QSet<QString> &containerTags();

bool isHeading(const QString &tag);

bool isBlockTag(const QString &tag);

// The text-align a block element asks for (a style, the old align
// attribute, the editor's has-text-align-* class, <center>), else `inherited`.
int alignOf(const GumboNode *node, const QString &tag, int inherited);

// Where a picture's block puts it: the editor's alignleft, alignright and
// aligncenter classes, else `inherited`.
int pictureAlignOf(const GumboNode *node, int inherited);

// 1 for dir="ltr", 2 for dir="rtl", else `inherited`.
int dirOf(const GumboNode *node, int inherited);

// The text a subtree holds, for deciding on its direction or reading an
// embed's bare address; hidden elements and captions excluded.
void collectText(const GumboNode *node, QString &out, int depth = 0);

const GumboNode *firstEmbedElement(const GumboNode *node, int depth = 0);

} // namespace ArticleContent::detail
