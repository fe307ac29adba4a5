#include "state/app_scope.h"

#include "services/site_config.h"

#include <QCoreApplication>

AppScope::AppScope(QObject *parent)
    : QObject(parent)
{
}

AppScope *AppScope::instance()
{
    // Parented to the application, so it lives as long as the run.
    static QPointer<AppScope> scope;
    if (!scope)
        scope = new AppScope(QCoreApplication::instance());
    return scope;
}

AppScope *AppScope::create(QQmlEngine *, QJSEngine *)
{
    AppScope *scope = instance();
    QJSEngine::setObjectOwnership(scope, QJSEngine::CppOwnership);
    return scope;
}

QString AppScope::siteUrl() const
{
    return (m_api ? m_api->baseUrl() : SiteConfig::baseUrl()).toString();
}
