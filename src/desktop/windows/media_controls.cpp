// Windows only. The radio's place in the system media controls
// (SystemMediaTransportControls, reached through C++/WinRT with
// ISystemMediaTransportControlsInterop::GetForWindow on the main window's
// HWND) is not built yet: the radio keeps its own buttons there.

#include "desktop/media_controls.h"

MediaControls *createMediaControls(RadioProvider *, QObject *)
{
    return nullptr;
}
