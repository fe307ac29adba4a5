/*
 * Loads a QML window with the address and reason as its initial properties, then blocks in a local
 * event loop until it goes away.
 */
#include "refused_site_window.h"

#include <QEventLoop>
#include <QVariantMap>

RefusedSiteWindow::RefusedSiteWindow(const QString &address, const QString &reason)
{
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    // Must come before load(), which creates the root object with these values.
    m_engine.setInitialProperties({{QStringLiteral("address"), address}, {QStringLiteral("reason"), reason}});
    m_engine.load(QUrl(QStringLiteral("qrc:/Kivora/RefusedSiteWindow.qml")));
    if (!m_engine.rootObjects().isEmpty())
        m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
}

int RefusedSiteWindow::exec()
{
    // Without a visible window no signal would ever end the loop, so exec() returns at once.
    if (m_window && m_window->isVisible()) {
        QEventLoop loop;
        QObject::connect(m_window, &QWindow::visibleChanged, &loop, [&loop](bool visible) {
            if (!visible)
                loop.quit();
        });
        QObject::connect(m_window, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return exitCode;
}
