#include "services/tts.h"

#include "services/site_config.h"
#include "utils/format.h"

#include <QRegularExpression>

namespace {

// Appends `piece` to `buffer` with one space between them when the buffer
// holds something already.
void appendPiece(QString &buffer, const QString &piece)
{
    if (!buffer.isEmpty())
        buffer.append(QLatin1Char(' '));
    buffer.append(piece);
}

void emitBuffer(QStringList &segments, const QString &buffer)
{
    const QString segment = trimWhiteSpace(buffer);
    if (!segment.isEmpty())
        segments.append(segment);
}

// application/x-www-form-urlencoded over UTF-8, with upper-case hex digits.
QByteArray formEncode(const QString &text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '-'
            || byte == '.' || byte == '_' || byte == '~') {
            out.append(ch);
        } else if (byte == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(kHex[byte >> 4]);
            out.append(kHex[byte & 0xF]);
        }
    }
    return out;
}

} // namespace

QStringList TtsService::chunk(const QString &text)
{
    // A sentence ends at one of . ، ؛ ! ؟ or a line feed followed by white
    // space (not at the Latin ? , ;); the split keeps the mark and drops the
    // white space.
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.\u060C\u061B!\u061F\\n])")
                                                + QString::fromUtf16(kWhiteSpaceClass) + QLatin1Char('+'));

    const QString clean = simplifyWhiteSpace(text);
    if (clean.isEmpty())
        return {};
    if (clean.size() <= kMaxSegmentLength)
        return {clean};

    QStringList segments;
    QString buffer;
    for (const QString &sentence : clean.split(sentenceEnd)) {
        if (sentence.size() <= kMaxSegmentLength) {
            // A sentence joins the buffer only if both fit, with their space.
            if (buffer.size() + 1 + sentence.size() > kMaxSegmentLength) {
                emitBuffer(segments, buffer);
                buffer.clear();
            }
            appendPiece(buffer, sentence);
        } else {
            // What follows a long sentence starts afresh rather than joining
            // its last word group.
            emitBuffer(segments, buffer);
            buffer.clear();
            segments.append(byWords(sentence));
        }
    }
    emitBuffer(segments, buffer);
    return segments;
}

QStringList TtsService::byWords(const QString &sentence)
{
    QStringList segments;
    QString buffer;
    for (const QString &word : sentence.split(QLatin1Char(' '))) {
        if (buffer.size() + 1 + word.size() <= kMaxSegmentLength) {
            appendPiece(buffer, word);
        } else {
            // A word longer than the limit becomes a segment of its own, uncut.
            emitBuffer(segments, buffer);
            buffer = word;
        }
    }
    emitBuffer(segments, buffer);
    return segments;
}

QUrl TtsService::url(const QString &text, const QString &voice)
{
    return url(text, voice, SiteConfig::baseUrl());
}

QUrl TtsService::url(const QString &text, const QString &voice, const QUrl &baseUrl)
{
    if (baseUrl.isEmpty() || !baseUrl.isValid())
        return QUrl();
    QByteArray address = baseUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
    while (address.endsWith('/'))
        address.chop(1);
    address += "/wp-admin/admin-ajax.php?action=kivora_tts&v=";
    address += voice.toUtf8();
    address += "&t=";
    address += formEncode(trimWhiteSpace(text));
    // Parsed from bytes that are already encoded, QUrl keeps the query as
    // written ("+" stays "+", "%26" stays "%26"), so the site sees exactly these.
    return QUrl::fromEncoded(address);
}
