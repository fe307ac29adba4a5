#include "desktop/console_options.h"

#include <QtGlobal> // Q_OS_WIN

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include "desktop/windows/stored_sign_ins.h"

// A GUI program on Windows has no console of its own: it borrows the one it
// was started from (desktop/windows/console.cpp).
void attachParentConsole();
#endif

namespace {

bool is(const char *arg, const char *longName, const char *shortName)
{
    return std::strcmp(arg, longName) == 0 || std::strcmp(arg, shortName) == 0;
}

const char *const kHelp
    = "Usage: kivora [--help] [--version]\n"
      "\n"
      "Kivora (كيفورا): a desktop reader and radio for one Arabic news site.\n"
      "\n"
      "Options:\n"
      "  -h, --help       Show this help and exit.\n"
      "  -v, --version    Show the version and exit.\n"
      "\n"
      "Environment:\n"
      "  KIVORA_SITE_URL  The news site's origin (https, or http on a loopback host).\n"
      "\n"
      "Starting kivora while it runs brings the running window forward.\n";

} // namespace

std::optional<int> answerConsoleOptions(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
#ifdef Q_OS_WIN
        // The uninstaller's, when the reader asks for everything to go: the
        // sign-ins of every site, from the Credential Manager. Not in --help.
        if (std::strcmp(arg, "--forget-sign-ins") == 0) {
            deleteStoredCredentials(QStringLiteral("Kivora/credentials"));
            return 0;
        }
#endif
        const bool help = is(arg, "--help", "-h") || std::strcmp(arg, "-?") == 0;
        const bool version = is(arg, "--version", "-v");
        if (!help && !version)
            continue;
#ifdef Q_OS_WIN
        attachParentConsole();
#endif
        if (help)
            std::fputs(kHelp, stdout);
        else
            std::printf("kivora %s\n", KIVORA_VERSION);
        std::fflush(stdout);
        return 0;
    }
    return std::nullopt;
}
