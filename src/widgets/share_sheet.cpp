/*
 * Turns the current article into service links or clipboard text and reports each share through
 * `shared`. openChannel() builds the address with channelUrl() and emits only when the launcher
 * reports success, while copyLink() and shareWithSystem() emit on every call. All three read the
 * article when called, so it has to be set beforehand.
 */
#include "widgets/share_sheet.h"

#include "utils/url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>

ShareSheetState::ShareSheetState(QObject *parent)
    : QObject(parent)
{
}

QByteArray ShareSheetState::encodeComponent(const QString &text)
{
    // The second argument lists what stays as it is besides letters, digits and - . _ ~. An & in a
    // title must not start a new parameter: "A&B" becomes "A%26B".
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

QString ShareSheetState::shareText(const Article &article)
{
    return article.title + QLatin1Char('\n') + article.link;
}

QUrl ShareSheetState::channelUrl(Channel channel, const QString &link, const QString &title)
{
    QByteArray address;
    switch (channel) {
    // Title and link share the one text parameter; the line break between them is sent as %0A.
    case WhatsApp: address = "https://wa.me/?text=" + encodeComponent(title + QLatin1Char('\n') + link); break;
    case Facebook: address = "https://www.facebook.com/sharer/sharer.php?u=" + encodeComponent(link); break;
    case X:
        address = "https://x.com/intent/tweet?text=" + encodeComponent(title) + "&url=" + encodeComponent(link);
        break;
    case Telegram:
        address = "https://t.me/share/url?url=" + encodeComponent(link) + "&text=" + encodeComponent(title);
        break;
    }
    // The parts are already percent-encoded, so the address is parsed as encoded and a %26 stays
    // %26.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

QVariantList ShareSheetState::channels() const
{
    // `mark` is a letter drawn instead of the icon, for a service whose mark
    // is one.
    const auto entry = [](const char *label, const char *color, const char *icon, const char *mark) {
        return QVariantMap{{QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("color"), QString::fromLatin1(color)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("mark"), QString::fromLatin1(mark)},
                           // A black mark, drawn in the text colour on a dark page.
                           {QStringLiteral("ink"), qstrcmp(color, "#000000") == 0}};
    };
    // Same order as Channel, so that an entry's position is the number openChannel() takes.
    return {entry("واتساب", "#25D366", "chat_bubble_outline_round", ""), entry("فيسبوك", "#1877F2", "", "f"),
            entry("إكس", "#000000", "close_round", ""), entry("تيليغرام", "#2AABEE", "send_round", "")};
}

bool ShareSheetState::openChannel(int channel)
{
    // Checked before the cast, since channelUrl() has no case for other numbers and would build an
    // empty address. The bounds rely on WhatsApp staying first and Telegram last in the enum.
    if (channel < WhatsApp || channel > Telegram)
        return false;
    const bool launched = UrlLauncher::instance()->open(channelUrl(Channel(channel), m_article.link, m_article.title));
    if (launched)
        emit shared();
    return launched;
}

bool ShareSheetState::copyLink()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_article.link);
    emit shared();
    return true;
}

QString ShareSheetState::shareWithSystem()
{
    // Counted before the facility opens: whatever happens there, the reader
    // chose to share.
    emit shared();
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(shareText(m_article));
    return QStringLiteral("نُسخ العنوان والرابط، الصقهما حيث تريد مشاركتهما");
}
