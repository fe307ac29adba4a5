#include "app.h"

#include "desktop/covered_window.h"
#include "desktop/media_controls.h"
#include "desktop/system_appearance.h"
#include "desktop/window_placement.h"
#include "state/navigation.h"
#include "screens/home_screen.h"
#include "services/api.h"
#include "services/notification_service.h"
#include "services/site_config.h"
#include "utils/network_cache.h"
#include "utils/heap_trim.h"
#include "utils/startup_trace.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

ForegroundChecks::ForegroundChecks(QObject *parent)
    : QObject(parent)
{
}

void ForegroundChecks::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive) {
        if (m_seenActive)
            m_leftForeground = true;
        return;
    }
    m_seenActive = true;
    if (!m_leftForeground)
        return;
    m_leftForeground = false;
    if (m_sinceLastRound.isValid() && m_sinceLastRound.elapsed() < m_gap.count())
        return;
    m_sinceLastRound.start();
    AppScope *scope = AppScope::instance();
    // Does nothing while notifications are off or a check is running.
    if (NotificationProvider *notifications = scope->notifications())
        notifications->checkNow();
    // Does nothing unless the last check of the sign-in had no verdict.
    if (AuthProvider *auth = scope->auth())
        auth->checkAgain();
}

KivoraApp::KivoraApp(QObject *parent)
    : QObject(parent)
    , m_foreground(new ForegroundChecks(this))
{
    // A chosen notification brings the window forward on its article.
    NotificationService::setOnOpenArticle([this](qint64 id) {
        raiseWindow();
        onOpenArticle(id);
    });
}

KivoraApp::~KivoraApp()
{
    NotificationService::setOnOpenArticle({});
}

bool KivoraApp::start(QQmlApplicationEngine &engine)
{
    AppScope *scope = AppScope::instance();
    // Completes at once; without a notification service nothing is shown.
    NotificationService::init();
    // Start-up order: the site client, then the radio, then the poller
    // (which needs both).
    scope->setApi(new Api(scope));
    // The home's first page goes out now, while the window is being built:
    // the site works on it meanwhile (the home takes the answer).
    scope->api()->fetchArticlesAhead(HomeScreenState::firstPageQuery());
    scope->setAuth(new AuthProvider(scope->api(), scope));
    scope->setRadio(new RadioProvider(scope));
    // Reads the stored preferences and, when enabled, starts checking at once.
    scope->setNotifications(new NotificationProvider(scope->api(), scope->radio(), scope));
    // Media keys and the desktop's player controls drive the radio.
    if (MediaControls *media = createMediaControls(scope->radio(), this))
        connect(media, &MediaControls::raiseRequested, this, &KivoraApp::raiseWindow);
    // The desktop's light or dark setting, for the "system" theme.
    followSystemAppearance(this);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_foreground,
            &ForegroundChecks::onApplicationStateChanged);

    // Remote pictures go through the on-disk image cache.
    m_networkFactory = std::make_unique<NetworkCacheFactory>();
    engine.setNetworkAccessManagerFactory(m_networkFactory.get());
    // The QML module is compiled into the binary: look for it in the
    // resources first, so an installed copy needs no QML files beside it.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Kivora/Main.qml")));
    StartupTrace::instance()->mark(QStringLiteral("window-built"));
    if (engine.rootObjects().isEmpty())
        return false;
    m_window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    StartupTrace::instance()->attach(m_window);
    // Nothing moves by itself behind other windows.
    watchCoveredWindow(m_window, this);
    // Where the reader left the window, kept for the next run.
    auto *placement = new WindowPlacementKeeper(m_window, this);
    placement->restore();
    connect(qGuiApp, &QCoreApplication::aboutToQuit, placement, &WindowPlacementKeeper::save);

    // A closed page (an article with its pictures and comments) gives its
    // memory back once its closing slide has ended.
    m_afterClose = new QTimer(this);
    m_afterClose->setSingleShot(true);
    m_afterClose->setInterval(1500);
    m_engine = &engine;
    connect(m_afterClose, &QTimer::timeout, this, &KivoraApp::giveMemoryBack);
    Navigator *navigator = AppScope::instance()->navigator();
    m_depth = navigator->depth();
    connect(navigator, &Navigator::depthChanged, this, [this, navigator] {
        const int depth = navigator->depth();
        if (depth < m_depth)
            m_afterClose->start();
        m_depth = depth;
    });
    return true;
}

void KivoraApp::giveMemoryBack()
{
    if (!m_engine)
        return;
    // What the closed page's scripts held, then the textures and glyph
    // caches of items that are gone, then the heap those lived in.
    m_engine->collectGarbage();
    m_engine->trimComponentCache();
    if (m_window)
        m_window->releaseResources();
    trimHeap();
}

void KivoraApp::raiseWindow()
{
    if (!m_window)
        return;
    m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void KivoraApp::onOpenArticle(qint64 articleId)
{
    Nav::articleById(articleId);
}
