#pragma once

#include <QDateTime>
#include <QString>

// Texts shown to the reader, made from site data. Lengths and counts are in
// UTF-16 code units; numbers are written with ASCII digits. "White space" is
// the ECMAScript set: U+0009-U+000D, U+0020, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.

// That white-space set as a regular-expression class. PCRE's own \s is
// ASCII-only unless Unicode properties are on, so it is spelled out.
inline constexpr char16_t kWhiteSpaceClass[]
    = u"[\\x{0009}-\\x{000D}\\x{0020}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
      u"\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";

bool isWhiteSpace(QChar c);

// `text` without white space at either end.
QString trimWhiteSpace(const QString &text);

// Every run of white space replaced by one space, then trimmed.
QString simplifyWhiteSpace(const QString &text);

// Plain text out of HTML: every tag becomes a space, white-space runs become
// one space, both ends are trimmed, and character references are decoded last
// (so a decoded no-break space at an end stays, and "&lt;b&gt;" is not a tag).
QString stripHtml(const QString &html);

// At most `limit` characters of `text` (a surrogate pair kept whole),
// ended with "…" when cut.
QString cutText(const QString &text, qsizetype limit);

// Plain text out of a title's HTML: inline tags are removed without a trace
// ("Mark<sup>up</sup>" reads "Markup"), block-level ones (line breaks,
// paragraphs, list items...) become a space; then as stripHtml.
QString plainTitle(const QString &html);

// Replaces HTML character references: every HTML5 named reference (longest
// name first, legacy names without ";" included) and decimal or hexadecimal
// numeric references, with the browsers' handling of invalid code points.
// An "&" that begins no reference stays as it is.
QString decodeEntities(const QString &text);

// "N <minute word> قراءة": words of the plain text / 200, rounded up, 1 to 999.
QString readingTime(const QString &html);

// Day, Arabic month name and year of the instant in the machine's local time
// zone, e.g. "5 مايو 2024". An invalid date-time gives an empty text.
QString arabicDate(const QDateTime &instant);

// "الآن" under a minute (or in the future), then "قبل N <unit>" in whole
// minutes, hours or days, and from 30 days on the absolute date.
// An invalid instant gives an empty text.
QString arabicRelative(const QDateTime &instant, const QDateTime &now = QDateTime::currentDateTimeUtc());

// 950, 1.2k, 1000k, 3M: tenths of thousands or millions, halves rounded up.
QString compactCount(qint64 n);
