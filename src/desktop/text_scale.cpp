/*
 * Turns a stored text percentage into a factor and combines it with the user's own scale.
 */
#include "desktop/text_scale.h"

namespace TextScale {

std::optional<double> factorFor(std::optional<qint64> percent)
{
    if (!percent || *percent < kMinPercent || *percent > kMaxPercent)
        return std::nullopt;
    return double(*percent) / 100.0;
}

QByteArray scaleFactorVariable(const QByteArray &userFactor, std::optional<qint64> percent)
{
    const std::optional<double> text = factorFor(percent);
    if (!text || *text == 1.0)
        return {};
    bool ok = false;
    double user = userFactor.trimmed().toDouble(&ok);
    if (!ok || !(user > 0) || !qIsFinite(user))
        user = 1.0;
    // A user factor of 1.5 at 150 percent gives "2.25"; six significant digits are kept.
    return QByteArray::number(user * *text, 'g', 6);
}

} // namespace TextScale
