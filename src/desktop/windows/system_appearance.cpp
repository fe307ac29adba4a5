/*
 * Turns Windows' message about changed colours into a ThemeChange event for the application
 * object. The watch sees native messages before Qt handles them, and posts its event instead of
 * sending it, so the theme reacts later from the event loop. The application object must exist
 * before the watch is made.
 */
#include "desktop/system_appearance.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>

#include <windows.h>

namespace {

class AppearanceWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit AppearanceWatch(QObject *parent)
        : QObject(parent)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~AppearanceWatch() override
    {
        // The parent may outlive the application object, and then there is no filter list to
        // leave.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        // Sent to each top-level window; the theme reads the setting once
        // per event and notifies only when it changed.
        if (msg->message == WM_SETTINGCHANGE && msg->lParam
            && wcscmp(reinterpret_cast<const wchar_t *>(msg->lParam), L"ImmersiveColorSet") == 0)
            QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::ThemeChange));
        // The message is only observed; Qt still has to handle it.
        return false;
    }
};

} // namespace

void followSystemAppearance(QObject *parent)
{
    // Owned by the parent, whose end also ends the watch.
    new AppearanceWatch(parent);
}
