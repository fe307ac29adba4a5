#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// Windows' "Make text bigger" (Settings > Accessibility > Text size), which
// Qt does not apply by itself: a percentage, 100 to 225, stored as the DWORD
// TextScaleFactor under HKCU\Software\Microsoft\Accessibility. The app
// applies it as a scale factor of the whole UI, so that the layouts grow
// with the text. (On Linux Qt already follows the desktop's text scaling
// through Xft.dpi.)
namespace TextScale {

constexpr qint64 kMinPercent = 100;
constexpr qint64 kMaxPercent = 225;

// The factor for a stored percentage; none when absent or out of range.
std::optional<double> factorFor(std::optional<qint64> percent);

// What QT_SCALE_FACTOR becomes: the user's own factor (`userFactor`, the
// variable's value, empty when unset) multiplied by the text's. Empty when
// the variable should stay as it is (no text scale, or 100 %). A user value
// that is not a positive number counts as 1.
QByteArray scaleFactorVariable(const QByteArray &userFactor, std::optional<qint64> percent);

} // namespace TextScale

// Before the QGuiApplication exists: reads the setting and sets
// QT_SCALE_FACTOR. Only on Windows; elsewhere nothing.
#ifdef Q_OS_WIN
void applySystemTextScale();
#else
inline void applySystemTextScale() {}
#endif
