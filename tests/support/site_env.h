#pragma once

// The local demo WordPress that scripts/test brings up (scripts/site env).

#include <QString>
#include <QUrl>

namespace SiteEnv {

// The demo site's origin, or an empty URL when the tests run without it.
QUrl siteUrl();
QString user(const char *role); // "AUTHOR", "CONTRIBUTOR", ...
QString password(const char *role);

} // namespace SiteEnv

// Without the demo site a test that needs it is skipped when run by hand,
// and fails under scripts/test (which sets KIVORA_REQUIRE_SITE).
#define REQUIRE_SITE()                                                                                                 \
    do {                                                                                                               \
        if (SiteEnv::siteUrl().isEmpty()) {                                                                            \
            if (qEnvironmentVariableIsSet("KIVORA_REQUIRE_SITE"))                                                      \
                QFAIL("KIVORA_SITE_URL is not set although the site is required");                                     \
            QSKIP("KIVORA_SITE_URL is not set: run through scripts/test to bring up the site");                        \
        }                                                                                                              \
    } while (false)
