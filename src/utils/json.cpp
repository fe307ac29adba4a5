/*
 * Reads fields out of JSON records and guards both ends of the conversion between bytes and tree.
 * The readers look a key up through one shared function, so absent and null are told apart from a
 * real value in a single place, and only then convert what was found. Parsing measures nesting
 * before any tree is built.
 */
#include "utils/json.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace JsonRead {

// The pointer leads into `object` itself, so it holds only while that object lives and is not
// changed.
const Json *entry(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string: return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::number_integer: return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned: return QString::number(value.get<quint64>());
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        // A whole float keeps its ".0", as the site's JSON wrote it.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(d, 'f', 1);
        // Seventeen significant digits identify a double exactly, at the price of forms such as
        // 0.10000000000000001 for 0.1.
        return QString::number(d, 'g', 17);
    }
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null: return QStringLiteral("null");
    default: return QString::fromStdString(value.dump());
    }
}

QString text(const Json &object, const char *key, const QString &fallback)
{
    const Json *value = entry(object, key);
    return value ? textForm(*value) : fallback;
}

qint64 integerValue(const Json &value, const char *what)
{
    // A float is refused even when whole: 7 passes, 7.0 throws.
    if (value.is_number_integer()) // signed or unsigned, never a float
        return value.get<qint64>();
    throw FormatException(QStringLiteral("'%1' must be an integer, got %2")
                              .arg(QLatin1String(what), QString::fromUtf8(value.type_name())));
}

qint64 integer(const Json &object, const char *key, qint64 fallback)
{
    const Json *value = entry(object, key);
    return value ? integerValue(*value, key) : fallback;
}

namespace {

// The deepest nesting of arrays and objects in the text, brackets inside
// strings not counted; stops counting once past `limit`.
int nestingDepth(const QByteArray &utf8, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        if (inString) {
            // An escaped character is passed over unread, so in "a\"[" the inner quote does not
            // end the string and the bracket is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            // With a limit of 64, the 65th open bracket ends the scan; a depth of exactly 64 is
            // still accepted.
            if (deepest > limit)
                return deepest;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return deepest;
}

class TooDeep : public std::runtime_error
{
public:
    TooDeep()
        : std::runtime_error("JSON nested too deeply")
    {
    }
};

} // namespace

Json parse(const QByteArray &utf8)
{
    if (nestingDepth(utf8, maxDepth) > maxDepth)
        throw TooDeep();
    return Json::parse(utf8.constData(), utf8.constData() + utf8.size());
}

QByteArray serialize(const Json &value)
{
    // Compact, on one line, with non-ASCII text left as it is; the replace handler puts U+FFFD for
    // invalid UTF-8, where the default one would throw.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace JsonRead
