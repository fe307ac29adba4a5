// A text cut for speech: the segments put back together with single spaces
// are the text with its white space reduced, none is empty, and only a
// single word is ever longer than the limit; each makes a valid address.

#include "fuzz_support.h"
#include "services/tts.h"
#include "utils/format.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const QStringList segments = TtsService::chunk(text);
    FUZZ_CHECK(segments.join(QLatin1Char(' ')) == simplifyWhiteSpace(text));
    static const QUrl base(QStringLiteral("http://127.0.0.1:8642"));
    for (const QString &segment : segments) {
        FUZZ_CHECK(!segment.isEmpty());
        FUZZ_CHECK(segment.size() <= TtsService::kMaxSegmentLength || !segment.contains(QLatin1Char(' ')));
        FUZZ_CHECK(TtsService::url(segment, QStringLiteral("ar-EG-SalmaNeural"), base).isValid());
    }
    return 0;
}
