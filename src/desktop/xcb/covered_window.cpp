#include "desktop/covered_window.h"

#include "state/window_sight.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QObject>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

// The X server sends VisibilityNotify to windows that ask for it: fully
// obscured, partly obscured or unobscured. Qt does not ask, so the window's
// event mask gains it here, and the events are read on their way to Qt.
class CoveredWindowWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    CoveredWindowWatch(QWindow *window, xcb_connection_t *connection, QObject *parent)
        : QObject(parent)
        , m_id(static_cast<xcb_window_t>(window->winId()))
    {
        const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(connection, m_id);
        xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(connection, cookie, nullptr);
        if (!reply)
            return;
        const uint32_t mask = reply->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
        free(reply);
        xcb_change_window_attributes(connection, m_id, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        qGuiApp->installNativeEventFilter(this);
    }

    ~CoveredWindowWatch() override
    {
        if (qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
        WindowSight::instance()->setCovered(false);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY)
            return false;
        const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
        if (visibility->window == m_id)
            WindowSight::instance()->setCovered(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
        return false; // Qt may have its own use for it
    }

private:
    xcb_window_t m_id = 0;
};

} // namespace

void watchCoveredWindow(QWindow *window, QObject *parent)
{
    if (!window)
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return; // Wayland, offscreen: no such report
    new CoveredWindowWatch(window, x11->connection(), parent);
}
