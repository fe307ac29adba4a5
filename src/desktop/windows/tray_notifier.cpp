#include "desktop/windows/tray_notifier.h"

#include "desktop/app_identity.h"
#include "desktop/desktop_log.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <windows.h>
#include <shellapi.h>

namespace {

// Qt's tray keeps its icon on a hidden window of the GUI thread, by this
// name, as icon 0. A balloon shown on it directly can ask for silence
// (NIIF_NOSOUND), which QSystemTrayIcon::showMessage cannot; a click on it
// still reaches Qt as messageClicked.
HWND trayWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM out) -> BOOL {
            wchar_t name[64] = {};
            GetWindowTextW(window, name, int(std::size(name)));
            if (wcscmp(name, L"QTrayIconMessageWindow") != 0)
                return TRUE;
            *reinterpret_cast<HWND *>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

bool showSilently(const QString &title, const QString &text)
{
    const HWND window = trayWindow();
    if (!window)
        return false;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 0;
    data.uFlags = NIF_INFO | NIF_SHOWTIP;
    data.dwInfoFlags = NIIF_INFO | NIIF_NOSOUND;
    data.uTimeout = 10000;
    title.left(int(std::size(data.szInfoTitle)) - 1).toWCharArray(data.szInfoTitle);
    // A balloon without text is not shown.
    (text.isEmpty() ? QStringLiteral(" ") : text).left(int(std::size(data.szInfo)) - 1).toWCharArray(data.szInfo);
    return Shell_NotifyIconW(NIM_MODIFY, &data);
}

} // namespace

Notifier *createPlatformNotifier(QObject *parent)
{
    return new TrayNotifier(parent);
}

TrayNotifier::TrayNotifier(QObject *parent)
    : Notifier(parent)
{
}

QSystemTrayIcon *TrayNotifier::tray()
{
    // The tray is the widgets' own: without their application object (a
    // program that runs without windows) there is none.
    if (!m_tray && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_tray = new QSystemTrayIcon(applicationIcon(), this);
        m_tray->setToolTip(siteName());
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, [this] {
            if (m_latestArticle)
                emit articleChosen(m_latestArticle);
        });
    }
    return m_tray;
}

QCoro::Task<void> TrayNotifier::show(Announcement announcement)
{
    if (!tray() || !QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
        qCInfo(lcDesktop) << "no system tray; new articles are not shown";
        co_return;
    }
    // The tray shows plain text. With the sound on, Windows plays the sound
    // its settings give notifications; with it off, the balloon asks for none.
    m_tray->show();
    m_latestArticle = announcement.articleId;
    const QString text = announcement.section.isEmpty() ? siteName() : announcement.section;
    if (announcement.sound || !showSilently(announcement.title, text))
        m_tray->showMessage(announcement.title, text, QSystemTrayIcon::NoIcon);
    co_return;
}
