#include "app.h"

#include "services/api.h"
#include "services/notification_service.h"
#include "services/site_config.h"
#include "utils/network_cache.h"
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
}

KivoraApp::~KivoraApp() = default;

bool KivoraApp::start(QQmlApplicationEngine &engine)
{
    AppScope *scope = AppScope::instance();
    // Completes at once: there are no system notifications to prepare.
    NotificationService::init();
    NotificationService::setOnOpenArticle([this](qint64 id) { onOpenArticle(id); });
    // Start-up order: the site client, then the radio, then the poller
    // (which needs both).
    scope->setApi(new Api(scope));
    scope->setAuth(new AuthProvider(scope->api(), scope));
    scope->setRadio(new RadioProvider(scope));
    // Reads the stored preferences and, when enabled, starts checking at once.
    scope->setNotifications(new NotificationProvider(scope->api(), scope->radio(), scope));

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_foreground,
            &ForegroundChecks::onApplicationStateChanged);

    // Remote pictures go through the on-disk image cache.
    m_networkFactory = std::make_unique<NetworkCacheFactory>();
    engine.setNetworkAccessManagerFactory(m_networkFactory.get());
    // The QML module is compiled into the binary: look for it in the
    // resources first, so an installed copy needs no QML files beside it.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Kivora/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    StartupTrace::instance()->attach(qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()));
    return true;
}

void KivoraApp::onOpenArticle(qint64 articleId)
{
    Nav::articleById(articleId);
}
