// A record read back from the article store's file, which a crash, a full
// disk or another program may have damaged: it is read or refused, and what
// is read is stored again in the same form.

#include "fuzz_support.h"
#include "services/article_store.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Article> article = ArticleStore::decode(Fuzz::bytes(data, size));
    if (!article)
        return 0;
    FUZZ_CHECK(article->isValid());
    (void)article->readingLabel();
    (void)article->displayTitle();
    (void)article->reactionsMap();
    const std::optional<Article> again = ArticleStore::decode(ArticleStore::encode(*article));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == ArticleStore::storable(*article));
    return 0;
}
