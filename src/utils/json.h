#pragma once

// Lenient readers over nlohmann::json for the site's records: a missing or
// null entry takes its default; an integer entry of another kind (a float, a
// text) is a FormatException. nlohmann keeps 7 and 7.0 apart, which Qt's
// JSON cannot.

#include "utils/api_exception.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Ordered, so that objects we write keep their documented key order and
// stored maps keep the order in which entries were first written.
using Json = nlohmann::ordered_json;

namespace JsonRead {

// The entry `key` of `object` when `object` is an object and the entry is
// present and not null; otherwise nullptr.
const Json *entry(const Json &object, const char *key);

// The value converted to text, whatever its JSON kind.
QString textForm(const Json &value);

// The text form of the entry, or `fallback` when absent or null.
QString text(const Json &object, const char *key, const QString &fallback = QString());

// An integer entry: `fallback` when absent or null; a FormatException when
// present with any other kind than a JSON integer.
qint64 integer(const Json &object, const char *key, qint64 fallback = 0);
qint64 integerValue(const Json &value, const char *what);

// Deeper nesting than any record of the site needs; a document nested
// deeper is refused, so that nothing later recurses without end over it.
inline constexpr int maxDepth = 64;

// Parses UTF-8 JSON text; throws a std::exception
// when it is not JSON or nests arrays and objects deeper than `maxDepth`.
Json parse(const QByteArray &utf8);
QByteArray serialize(const Json &value);

inline Json fromQString(const QString &s)
{
    return Json(s.toStdString());
}

} // namespace JsonRead
