#pragma once

// Windows only: notifications as the system tray's balloons, which Windows
// 10 and later show as toasts in the action centre.

#include "services/notifier.h"

class QSystemTrayIcon;

class TrayNotifier : public Notifier
{
    Q_OBJECT

public:
    explicit TrayNotifier(QObject *parent = nullptr);

    QCoro::Task<void> show(Announcement announcement) override;

private:
    QSystemTrayIcon *tray();

    QSystemTrayIcon *m_tray = nullptr;
    // The tray reports a click on its latest message only.
    qint64 m_latestArticle = 0;
};
