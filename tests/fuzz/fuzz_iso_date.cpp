// The dates of the site's records: any text either fails to parse or gives
// a valid instant in UTC, read in either zone for a value without one.

#include "fuzz_support.h"
#include "utils/iso_date.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    for (const Qt::TimeSpec zoneless : {Qt::UTC, Qt::LocalTime}) {
        if (const std::optional<QDateTime> date = parseIsoDate(text, zoneless)) {
            FUZZ_CHECK(date->isValid());
            FUZZ_CHECK(date->timeSpec() == Qt::UTC);
        }
    }
    return 0;
}
