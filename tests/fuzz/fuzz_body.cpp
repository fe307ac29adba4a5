// An article body from the site, through the whole conversion the article
// screen runs: the bounding pre-pass, gumbo, the blocks, and the markup the
// text elements get. Beyond not crashing, what reaches a text element must
// be our own markup only: every tag in it is one that markup() writes.

#include "fuzz_support.h"
#include "widgets/article_content.h"

#include <QRegularExpression>
#include <QVariantList>
#include <QVariantMap>

namespace {

void checkMarkup(const QString &text)
{
    // The tags markup() and toVariant() write, and nothing else; their
    // attribute values never hold a quote or an angle bracket.
    static const QRegularExpression own(
        QStringLiteral(R"(</?(?:b|i|s|u|sub|sup|small|big|span|a)>|<br/>|<span (?:style|title)="[^"<>]*">)"
                       R"(|<a href="[^"<>]*" style="[^"<>]*">)"));
    QString rest = text;
    rest.remove(own);
    if (rest.contains(QLatin1Char('<'))) {
        std::fprintf(stderr, "markup: %s\n", qPrintable(text));
        Fuzz::fail("a tag that markup() does not write reached a text element");
    }
}

void walk(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &element : value.toList())
            walk(element);
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // "runs" hold plain text, for what reads it as such.
            if (it.key() == QLatin1String("runs"))
                continue;
            if ((it.key() == QLatin1String("text") || it.key() == QLatin1String("caption"))
                && it->typeId() == QMetaType::QString)
                checkMarkup(it->toString());
            else
                walk(*it);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ArticleContent::Body body = ArticleContent::parseBody(Fuzz::text(data, size));
    walk(ArticleContent::toVariant(body.blocks));
    return 0;
}
