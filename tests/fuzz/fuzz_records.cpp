// A reply of the site as each record's conversion reads it: an object is
// read as an article, a term, a user and a comment; a list, element by
// element. A reply of the wrong shape may only fail with the conversion's
// own FormatException or ApiException (the screens show those); anything
// else escaping is a fault. An article read from the site must also come
// back the same from the article store's form.

#include "fuzz_support.h"
#include "models/article.h"
#include "models/comment.h"
#include "models/term.h"
#include "models/wp_user.h"
#include "services/article_store.h"
#include "utils/api_exception.h"
#include "utils/json.h"

namespace {

template<typename Convert>
void tolerant(Convert convert)
{
    try {
        convert();
    } catch (const FormatException &) {
    } catch (const ApiException &) {
    }
}

void convert(const Json &record)
{
    tolerant([&] {
        const Article article = Article::fromJson(record);
        (void)article.readingLabel();
        (void)article.displayTitle();
        (void)article.primaryCategory();
        if (article.isValid()) {
            const std::optional<Article> stored = ArticleStore::decode(ArticleStore::encode(article));
            FUZZ_CHECK(stored.has_value());
            FUZZ_CHECK(*stored == ArticleStore::storable(article));
        }
    });
    tolerant([&] { (void)Term::fromJson(record); });
    tolerant([&] {
        const WpUser user = WpUser::fromJson(record);
        (void)user.roleLabel();
        (void)user.canPublish();
    });
    tolerant([&] { (void)WpComment::fromJson(record); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json reply;
    try {
        reply = JsonRead::parse(Fuzz::bytes(data, size));
    } catch (const std::exception &) {
        return 0; // not JSON, or nested too deep: refused before any record
    }
    if (reply.is_array()) {
        for (const Json &element : reply)
            if (element.is_object())
                convert(element);
    } else {
        convert(reply);
    }
    return 0;
}
