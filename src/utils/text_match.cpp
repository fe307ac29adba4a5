#include "utils/text_match.h"

namespace {

// Marks that change how a word is voiced or drawn, not which word it is.
bool ignorable(char16_t c)
{
    return (c >= 0x0610 && c <= 0x061A)    // Quranic honorifics and small letters
           || (c >= 0x064B && c <= 0x065F) // tashkeel: fathatan … wavy hamza below
           || c == 0x0640                  // tatweel
           || c == 0x0670                  // superscript (dagger) alef
           || (c >= 0x06D6 && c <= 0x06DC) // Quranic annotation signs
           || (c >= 0x06DF && c <= 0x06E4) || (c >= 0x06E7 && c <= 0x06E8) || (c >= 0x06EA && c <= 0x06ED);
}

char16_t unified(char16_t c)
{
    switch (c) {
    case 0x0622:       // آ alef with madda
    case 0x0623:       // أ alef with hamza above
    case 0x0625:       // إ alef with hamza below
    case 0x0671:       // ٱ alef wasla
        return 0x0627; // ا
    case 0x0649:       // ى alef maqsura
        return 0x064A; // ي
    case 0x0629:       // ة teh marbuta
        return 0x0647; // ه
    default: return c;
    }
}

} // namespace

QString foldForMatching(const QString &text)
{
    const QString lower = text.toLower();
    QString folded;
    folded.reserve(lower.size());
    for (const QChar ch : lower) {
        const char16_t c = ch.unicode();
        if (!ignorable(c))
            folded.append(QChar(unified(c)));
    }
    return folded;
}
