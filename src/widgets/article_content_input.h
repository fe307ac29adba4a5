#pragma once

#include <QByteArray>
#include <QString>

// Bounding the site's markup before the HTML parser sees it.
namespace ArticleContent::detail {

// The UTF-8 that gumbo is given: at most kMaxBodyBytes, cut between
// characters and outside tags, and no deeper than kMaxDepth.
QByteArray boundedInput(const QString &html, bool *truncated);

} // namespace ArticleContent::detail
