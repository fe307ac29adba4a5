// The site's answer to a failed request, and to a sign-in: the error
// sentence read from it must always be something a reader can read (never
// blank), and a sign-in reply of the wrong shape may only fail with the
// client's own exceptions.

#include "fuzz_support.h"
#include "services/api.h"
#include "utils/api_exception.h"
#include "utils/json.h"

#include <algorithm>

namespace {

void checkMessage(const Json &reply)
{
    const QString message = Api::errorMessage(reply);
    FUZZ_CHECK(std::any_of(message.cbegin(), message.cend(),
                           [](QChar c) { return !c.isSpace() && c.category() != QChar::Other_Format; }));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw = Fuzz::bytes(data, size);
    // A body not declared as JSON arrives as a JSON string of its text.
    checkMessage(Json(raw.toStdString()));
    Json reply;
    try {
        reply = JsonRead::parse(raw);
    } catch (const std::exception &) {
        return 0;
    }
    checkMessage(reply);
    try {
        const AuthResult auth = Api::parseAuth(reply);
        (void)auth.user.roleLabel();
    } catch (const FormatException &) {
    } catch (const ApiException &) {
    }
    return 0;
}
