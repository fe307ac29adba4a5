#include "desktop/windows/tray_notifier.h"

#include "desktop/app_identity.h"
#include "desktop/desktop_log.h"

#include <QSystemTrayIcon>

Notifier *createPlatformNotifier(QObject *parent)
{
    return new TrayNotifier(parent);
}

TrayNotifier::TrayNotifier(QObject *parent)
    : Notifier(parent)
    , m_tray(new QSystemTrayIcon(applicationIcon(), this))
{
    m_tray->setToolTip(siteName());
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
        if (m_latestArticle)
            emit articleChosen(m_latestArticle);
    });
}

QCoro::Task<void> TrayNotifier::show(Announcement announcement)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
        qCInfo(lcDesktop) << "no system tray; new articles are not shown";
        co_return;
    }
    // The tray shows plain text; Windows plays its own notification sound,
    // which the system's settings govern: the balloon cannot ask for silence.
    m_tray->show();
    m_latestArticle = announcement.articleId;
    const QString text = announcement.section.isEmpty() ? siteName() : announcement.section;
    m_tray->showMessage(announcement.title, text, QSystemTrayIcon::NoIcon);
    co_return;
}
