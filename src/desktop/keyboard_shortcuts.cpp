/*
 * Builds the key sequence lists that QML binds to and the text rows of the help sheet. Most lists
 * with a letter, digit or slash pass through withArabicLayout, which looks keys up in one constant
 * table and appends a second sequence. The sheet spells its key texts out separately, so a changed
 * shortcut has to be changed in both places. Nothing here holds state, so calls may come in any
 * order.
 */
#include "desktop/keyboard_shortcuts.h"

#include "screens/root_scaffold.h"

#include <QKeySequence>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// The Arabic (101) layout, as on Windows and in xkb's "ara": the character
// of each key, by the character the same key types on a US keyboard. The
// number row types Latin digits there, Arabic-Indic ones in the "digits"
// variants. (B types the two letters لا and is left out.)
constexpr std::pair<char16_t, char16_t> kArabicLayout[] = {
    {u'Q', u'ض'}, {u'W', u'ص'},  {u'E', u'ث'}, {u'R', u'ق'}, {u'T', u'ف'}, {u'Y', u'غ'}, {u'U', u'ع'},
    {u'I', u'ه'}, {u'O', u'خ'},  {u'P', u'ح'}, {u'[', u'ج'}, {u']', u'د'}, {u'A', u'ش'}, {u'S', u'س'},
    {u'D', u'ي'}, {u'F', u'ب'},  {u'G', u'ل'}, {u'H', u'ا'}, {u'J', u'ت'}, {u'K', u'ن'}, {u'L', u'م'},
    {u';', u'ك'}, {u'\'', u'ط'}, {u'Z', u'ئ'}, {u'X', u'ء'}, {u'C', u'ؤ'}, {u'V', u'ر'}, {u'N', u'ى'},
    {u'M', u'ة'}, {u',', u'و'},  {u'.', u'ز'}, {u'/', u'ظ'}, {u'0', u'٠'}, {u'1', u'١'}, {u'2', u'٢'},
    {u'3', u'٣'}, {u'4', u'٤'},  {u'5', u'٥'}, {u'6', u'٦'}, {u'7', u'٧'}, {u'8', u'٨'}, {u'9', u'٩'},
};

} // namespace

KeyboardShortcuts::KeyboardShortcuts(QObject *parent)
    : QObject(parent)
{
}

QChar KeyboardShortcuts::arabicLayoutCharacter(QChar latin)
{
    // The table lists Latin letters in upper case only, so 'f' has to become 'F' before it can
    // match ب.
    const char16_t key = latin.toUpper().unicode();
    for (const auto &[us, arabic] : kArabicLayout)
        if (us == key)
            return QChar(arabic);
    return {};
}

QStringList KeyboardShortcuts::withArabicLayout(const QStringList &sequences)
{
    QStringList all;
    for (const QString &text : sequences) {
        all.append(text);
        // Portable text keeps the parsing independent of the user's language, in which key names
        // may be translated.
        const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
        // A sequence of several key presses, or text that parses to none, stays in the list as
        // given but gets no twin.
        if (sequence.count() != 1)
            continue;
        const QKeyCombination combination = sequence[0];
        const int key = combination.key();
        // The test also protects the cast below: F5 is 0x01000034, which cut to 16 bits would be
        // 0x34, the digit 4, and would gain a false twin.
        if (key > 0xffff)
            continue; // a named key (F5, Escape, Left): the same in every layout
        const QChar arabic = arabicLayoutCharacter(QChar(char16_t(key)));
        if (arabic.isNull())
            continue;
        // Qt uses a character's Unicode value as its key code, so Ctrl+F (0x46) becomes Ctrl with
        // U+0628, written "Ctrl+ب". The modifiers carry over unchanged.
        const QKeySequence twin(QKeyCombination(combination.keyboardModifiers(), Qt::Key(arabic.unicode())));
        all.append(twin.toString(QKeySequence::PortableText));
    }
    return all;
}

QStringList KeyboardShortcuts::search()
{
    return withArabicLayout({u"Ctrl+F"_s});
}

QStringList KeyboardShortcuts::refresh()
{
    return withArabicLayout({u"F5"_s, u"Ctrl+R"_s});
}

QStringList KeyboardShortcuts::back()
{
    return {u"Esc"_s, u"Alt+Left"_s};
}

QStringList KeyboardShortcuts::playPause()
{
    return {u"Space"_s};
}

QStringList KeyboardShortcuts::send()
{
    // Qt tells the main Return key from the keypad's Enter, so both are listed.
    return {u"Ctrl+Return"_s, u"Ctrl+Enter"_s};
}

QStringList KeyboardShortcuts::help()
{
    return withArabicLayout({u"F1"_s, u"Ctrl+/"_s});
}

QStringList KeyboardShortcuts::textLarger()
{
    // Plus needs Shift on most keyboards: the key it shares counts too.
    return {u"Ctrl++"_s, u"Ctrl+="_s, u"Ctrl+Shift+="_s};
}

QStringList KeyboardShortcuts::textSmaller()
{
    return {u"Ctrl+-"_s};
}

QStringList KeyboardShortcuts::textReset()
{
    return withArabicLayout({u"Ctrl+0"_s});
}

QStringList KeyboardShortcuts::tab(int number)
{
    // Only one digit key can follow Ctrl. Zero is left to textReset(), and any other number gives
    // an empty list, which binds no key.
    if (number < 1 || number > 9)
        return {};
    return withArabicLayout({u"Ctrl+"_s + QString::number(number)});
}

QVariantList KeyboardShortcuts::sheet()
{
    const auto row = [](const QString &keys, const QString &action) {
        return QVariantMap{{u"keys"_s, keys}, {u"action"_s, action}};
    };
    QVariantList rows;
    const QVariantList tabs = RootScaffoldState::destinations();
    // Places count from 1 while the list counts from 0, so the first destination is shown as
    // Ctrl+1, the same key tab(1) returns.
    for (qsizetype i = 0; i < tabs.size(); ++i)
        rows.append(row(u"Ctrl+"_s + QString::number(i + 1),
                        u"تبويب «"_s + tabs.at(i).toMap().value(u"label"_s).toString() + u"»"_s));
    rows.append(row(u"Ctrl+F"_s, u"البحث"_s));
    rows.append(row(u"F5  ·  Ctrl+R"_s, u"تحديث الشاشة"_s));
    rows.append(row(u"Esc  ·  Alt+←"_s, u"رجوع"_s));
    rows.append(row(u"Space"_s, u"تشغيل الراديو أو إيقافه مؤقتًا"_s));
    rows.append(row(u"Ctrl+Enter"_s, u"إرسال التعليق أو الخبر"_s));
    rows.append(row(u"Ctrl++  ·  Ctrl+-"_s, u"تكبير نص المقال أو تصغيره"_s));
    rows.append(row(u"Ctrl+0"_s, u"حجم نص المقال المعتاد"_s));
    rows.append(row(u"F1  ·  Ctrl+/"_s, u"اختصارات لوحة المفاتيح"_s));
    return rows;
}
