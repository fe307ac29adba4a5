/*
 * Parses ISO 8601 style text into a UTC instant, or gives nothing when the text or a field does
 * not fit. One pattern splits the fields, the date and time are range-checked, and the zone
 * decides how they are read; without a zone, `zoneless` does.
 */
#include "utils/iso_date.h"

#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> parseIsoDate(const QString &text, Qt::TimeSpec zoneless)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]|[-+]\d\d(?::?\d\d)?)?)?$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int msec = 0;
    if (m.hasCaptured(7)) {
        // Padded or cut to three digits: "5" becomes "500" and "123456" becomes "123", without
        // rounding.
        const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
        msec = fraction.toInt();
    }
    // Parts left out are empty captures and convert to 0, so a bare date means midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    if (hour > 24 || minute > 59 || second > 59)
        return std::nullopt;
    QDateTime dt;
    const QTime midnight(0, 0);
    // 24:00 is the end of the day, as ISO allows.
    const QTime time = hour == 24 ? midnight : QTime(hour, minute, second, msec);
    const QString zone = m.captured(8).trimmed();
    if (zone.isEmpty()) {
        dt = QDateTime(date, time, zoneless);
    } else if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0) {
        dt = QDateTime(date, time, Qt::UTC);
    } else {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int offH = digits.left(2).toInt();
        // "-0330" gives -(3 * 3600 + 30 * 60) = -12600 seconds; "+05" has no minute digits and
        // uses 0.
        const int offM = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        dt = QDateTime(date, time, Qt::OffsetFromUTC, sign * (offH * 3600 + offM * 60));
    }
    if (hour == 24)
        dt = dt.addDays(1);
    if (!dt.isValid())
        return std::nullopt;
    return dt.toUTC();
}
