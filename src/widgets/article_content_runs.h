#pragma once

#include "widgets/article_content.h"

// Helpers on runs of text: spaces, direction, bare addresses.
namespace ArticleContent::detail {

bool isCollapsibleSpace(QChar c);

bool isBlank(const QList<Run> &runs);

// Spaces at the end of a line show nothing.
void trimEnd(QList<Run> &runs);

// Neither do line breaks at either end of a block.
void trimBreaks(QList<Run> &runs);

// Whether two runs look the same, so that their texts can share one run.
bool sameLook(const Run &a, const Run &b);

// 1 when the first strong character is left to right, 2 when it is right
// to left, 0 when there is none.
int firstStrong(QStringView text);

int firstStrong(const QList<Run> &runs);

int firstStrong(const Block &block);

int firstStrong(const QList<Block> &blocks);

bool isWebAddress(const QString &address);

// An address on a line of its own becomes a link, as it would be a tap away
// in a browser that turned it into an embed.
void linkBareAddresses(QList<Run> &runs);

} // namespace ArticleContent::detail
