#include "app.h"
#include "desktop/app_identity.h"
#include "desktop/console_options.h"
#include "desktop/desktop_application.h"
#include "desktop/renderer_choice.h"
#include "desktop/single_instance.h"
#include "desktop/text_scale.h"
#include "refused_site_window.h"
#include "services/article_store.h"
#include "services/site_config.h"
#include "services/storage.h"
#include "theme/app_theme.h"
#include "utils/heap_trim.h"
#include "utils/startup_trace.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include "utils/coro.h"
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

int main(int argc, char *argv[])
{
    // --help and --version answer on the console, before any display or bus.
    if (const auto answered = answerConsoleOptions(argc, argv))
        return *answered;
    limitHeapArenas();
    // The system's text size, which only a scale factor set now can carry.
    applySystemTextScale();

    // Which scene graph fits the machine: checked beside the start-up, before
    // any thread exists (the check may fork).
    RendererChoice renderer;
    renderer.begin();

    DesktopApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Kivora"));
    QGuiApplication::setApplicationName(QStringLiteral("kivora"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("كيفورا"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KIVORA_VERSION));
    // Arabic, right to left, everywhere: dialogs and overlays included.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    identifyApplication();
    StartupTrace::instance()->mark(QStringLiteral("application"));

    // One app per user: a second start brings the first forward and ends.
    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Role::First: break;
    case SingleInstance::Role::Handed: return 0;
    case SingleInstance::Role::Unanswered:
        std::fprintf(stderr, "kivora: already running, but the running app does not answer.\n");
        return 1;
    }

    // The site first: the stored credentials read are this site's own.
    QString why;
    const bool siteAccepted = SiteConfig::initFromEnvironment(&why);

    // Nothing reads a preference before the store is open; the stored
    // credentials arrive in the background.
    Storage::open(SiteConfig::baseUrl());
    StartupTrace::instance()->mark(QStringLiteral("preferences"));

    // The two typefaces, before any text is laid out.
    AppTheme::loadFonts();
    StartupTrace::instance()->mark(QStringLiteral("fonts"));

    // Before the first window.
    renderer.finish();
    StartupTrace::instance()->mark(QStringLiteral("renderer-chosen"));

    if (!siteAccepted) {
        // Also on the console, where there is one.
        std::fprintf(stderr, "kivora: %s\n%s\n", qPrintable(why), qPrintable(SiteConfig::setting()));
        return RefusedSiteWindow(SiteConfig::setting(), why).exec();
    }

    // The articles last seen, for an instant start and offline reading.
    // Without it the app still runs, as on a first start.
    ArticleStore::open();
    StartupTrace::instance()->mark(QStringLiteral("store"));

    KivoraApp root;
    QObject::connect(&instance, &SingleInstance::activationRequested, &root, &KivoraApp::raiseWindow);
    QQmlApplicationEngine engine;
    if (!root.start(engine))
        return 1;
    const int status = QGuiApplication::exec();
    blockingWait(Storage::flush());
    ArticleStore::close();
    return status;
}
