#pragma once

#include <QString>

// The form in which a reader's keywords and hashtags are compared with an
// article's text and tags: lower case (the full Unicode mapping), without
// Arabic diacritics (tashkeel, Quranic marks, the dagger alef) and tatweel,
// with every form of alef (أ إ آ ٱ) as a bare alef ا, alef maqsura ى as ي and
// teh marbuta ة as ه. A reader who types "اسرائيل" thus finds "إسرائيل", and
// "القدس" finds "القُدس". Spaces and other letters stay as they are.
QString foldForMatching(const QString &text);
