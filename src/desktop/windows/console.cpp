// Windows only: a GUI program (WIN32_EXECUTABLE) starts without a console,
// so --help and --version write to the console of the shell that started it.

#include <windows.h>

#include <cstdio>

void attachParentConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    FILE *stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
}
