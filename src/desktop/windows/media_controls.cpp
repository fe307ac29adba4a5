// Windows only: the keyboard's media keys drive the radio.
//
// The system media transport controls (the volume flyout's player, the lock
// screen) need SystemMediaTransportControls through
// ISystemMediaTransportControlsInterop, which MinGW-w64's headers (Debian
// 12's, version 10) do not declare. So the keys come through the window:
// a media key pressed while Kivora's window is in front arrives as
// WM_KEYDOWN with a VK_MEDIA_* code or, from keyboards and remotes that send
// commands, as WM_APPCOMMAND.

#include "desktop/media_controls.h"

#include "desktop/desktop_log.h"
#include "state/radio_provider.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

namespace {

class WindowMediaKeys : public MediaControls, public QAbstractNativeEventFilter
{
public:
    WindowMediaKeys(RadioProvider *radio, QObject *parent)
        : MediaControls(parent)
        , m_radio(radio)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        // The radio's state as the keys see it, for the log
        // (QT_LOGGING_RULES="kivora.desktop.debug=true").
        connect(radio, &RadioProvider::changed, this, [this] {
            const char *state = !m_radio->isActive() ? "stopped"
                                : m_radio->loading() ? "loading"
                                : m_radio->playing() ? "playing"
                                                     : "paused";
            if (qstrcmp(state, m_state) != 0) {
                m_state = state;
                qCDebug(lcDesktop).noquote() << "radio" << state << m_radio->currentTitle();
            }
        });
    }

    ~WindowMediaKeys() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        if (eventType != "windows_generic_MSG" || !m_radio)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        int command = 0;
        if (msg->message == WM_APPCOMMAND) {
            // The command Windows makes of a media key the window did not
            // take repeats that key, which was acted on as WM_KEYDOWN.
            if (GET_DEVICE_LPARAM(msg->lParam) == FAPPCOMMAND_KEY
                && isMediaCommand(GET_APPCOMMAND_LPARAM(msg->lParam))) {
                if (result)
                    *result = TRUE;
                return m_radio->hasPlaylist();
            }
            command = GET_APPCOMMAND_LPARAM(msg->lParam);
        } else if (msg->message == WM_KEYDOWN) {
            command = commandOfKey(msg->wParam);
        }
        if (!command || !act(command))
            return false;
        // Handled: WM_APPCOMMAND answers TRUE, and the key goes no further.
        if (result)
            *result = msg->message == WM_APPCOMMAND ? TRUE : 0;
        return true;
    }

private:
    static int commandOfKey(WPARAM key)
    {
        switch (key) {
        case VK_MEDIA_PLAY_PAUSE: return APPCOMMAND_MEDIA_PLAY_PAUSE;
        case VK_MEDIA_NEXT_TRACK: return APPCOMMAND_MEDIA_NEXTTRACK;
        case VK_MEDIA_PREV_TRACK: return APPCOMMAND_MEDIA_PREVIOUSTRACK;
        case VK_MEDIA_STOP: return APPCOMMAND_MEDIA_STOP;
        default: return 0;
        }
    }

    static bool isMediaCommand(int command)
    {
        switch (command) {
        case APPCOMMAND_MEDIA_PLAY_PAUSE:
        case APPCOMMAND_MEDIA_PLAY:
        case APPCOMMAND_MEDIA_PAUSE:
        case APPCOMMAND_MEDIA_NEXTTRACK:
        case APPCOMMAND_MEDIA_PREVIOUSTRACK:
        case APPCOMMAND_MEDIA_STOP: return true;
        default: return false;
        }
    }

    // Drives the radio; false for a command it has nothing to do with, or
    // when there is nothing to play.
    bool act(int command)
    {
        if (!m_radio->hasPlaylist())
            return false;
        switch (command) {
        case APPCOMMAND_MEDIA_PLAY_PAUSE: m_radio->toggle(); break;
        case APPCOMMAND_MEDIA_PLAY: m_radio->play(); break;
        case APPCOMMAND_MEDIA_PAUSE: m_radio->pause(); break;
        case APPCOMMAND_MEDIA_NEXTTRACK: m_radio->next(); break;
        case APPCOMMAND_MEDIA_PREVIOUSTRACK: m_radio->previous(); break;
        case APPCOMMAND_MEDIA_STOP: m_radio->stop(); break;
        default: return false;
        }
        qCDebug(lcDesktop) << "media key" << command;
        return true;
    }

    QPointer<RadioProvider> m_radio;
    const char *m_state = "stopped";
};

} // namespace

MediaControls *createMediaControls(RadioProvider *radio, QObject *parent)
{
    return radio ? new WindowMediaKeys(radio, parent) : nullptr;
}
