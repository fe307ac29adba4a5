/*
 * Combines the user's text size from the registry with any QT_SCALE_FACTOR already set, and writes
 * the result back to that variable.
 */
#include "desktop/text_scale.h"

#include <windows.h>

void applySystemTextScale()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // Stays empty when the value is missing or is not a DWORD.
    std::optional<qint64> percent;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Accessibility", L"TextScaleFactor", RRF_RT_REG_DWORD,
                     nullptr, &value, &size)
        == ERROR_SUCCESS)
        percent = qint64(value);
    const QByteArray factor = TextScale::scaleFactorVariable(qgetenv("QT_SCALE_FACTOR"), percent);
    if (!factor.isEmpty())
        qputenv("QT_SCALE_FACTOR", factor);
}
