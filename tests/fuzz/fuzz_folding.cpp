// The folding of keywords and article texts for matching: folding twice
// changes nothing more than folding once, and no ignorable mark is left.

#include "fuzz_support.h"
#include "utils/text_match.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folded = foldForMatching(Fuzz::text(data, size));
    FUZZ_CHECK(foldForMatching(folded) == folded);
    for (const QChar c : folded)
        FUZZ_CHECK(c != QChar(0x0640) && c != QChar(0x0623) && c != QChar(0x0629) && c != QChar(0x064E));
    return 0;
}
