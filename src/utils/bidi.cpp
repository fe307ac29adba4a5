/*
 * Adds two invisible characters around non-empty text, so its length grows by two.
 */
#include "utils/bidi.h"

namespace Bidi {

QString isolate(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QChar(0x2068) + text + QChar(0x2069);
}

} // namespace Bidi

BidiText::BidiText(QObject *parent)
    : QObject(parent)
{
}
