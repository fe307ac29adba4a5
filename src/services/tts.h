#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Cuts texts into segments the site's speech action can take in one GET
// request, and builds the address of each segment's audio. Holds no state.
class TtsService
{
public:
    // Longest segment in UTF-16 code units. Only a single word longer than
    // this is ever emitted longer, and then whole.
    static constexpr qsizetype kMaxSegmentLength = 200;

    // White space reduced to single spaces and trimmed; the result in segments
    // of at most kMaxSegmentLength, cut after sentence ends (. ، ؛ ! ؟ or a
    // line feed, followed by white space) and, inside a longer sentence,
    // between words. Empty for a text of white space only.
    static QStringList chunk(const QString &text);

    // The word-by-word step of chunk() for one sentence longer than the limit
    // (words are separated by single spaces). Not meant for other callers.
    static QStringList byWords(const QString &sentence);

    // <base>/wp-admin/admin-ajax.php?action=kivora_tts&v=<voice>&t=<text>,
    // the voice as given and the trimmed text form-encoded over UTF-8.
    // The base is SiteConfig::baseUrl(); an empty or invalid base gives an
    // empty QUrl.
    static QUrl url(const QString &text, const QString &voice);
    static QUrl url(const QString &text, const QString &voice, const QUrl &baseUrl);
};
