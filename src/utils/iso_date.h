#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Parses an ISO 8601 date and time as the site writes it ("2024-05-01T10:00:00",
// optionally with fractions and a zone designator "Z", "+03:00", "+0300").
// A value without a designator is read in `zoneless` (UTC for *_gmt fields,
// local time for the site's local "date"). Returns the instant in UTC, or
// nothing when the text does not parse.
std::optional<QDateTime> parseIsoDate(const QString &text, Qt::TimeSpec zoneless);
