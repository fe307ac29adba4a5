// Three rules for every QML file of the app, checked on the files the app is
// built from (the module's own resources):
//
// - Text is plain. Only KLabel (a Label fixed to plain text) shows text;
//   a bare Text or Label would guess "rich text" from a "<" in a title or a
//   comment and then fetch the pictures it names. The article body's
//   renderer is the one place with rich text, of markup it builds itself.
//   Stock controls that draw their text with such a guessing Text of the
//   style (buttons, delegates, tool tips, a combo box's entries, a dialog's
//   title, a field's placeholder) must draw it themselves or be given the
//   app's own words as a literal.
// - Pictures go through KImage, which only fetches http(s) addresses. The
//   body's renderer filters its own by the same rule.
// - Colours come from AppTheme, never written out.
//
// The scan looks at declarations (file roots, inline components, delegates
// and contentItems alike), follows the app's own components to the stock
// type they build on, and ignores comments and string contents. The
// checker's own cases come first, so that a rule that stops catching what
// it is for fails here too.

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

// Files allowed what the rules forbid elsewhere.
const QString kPlainLabel = u"widgets/KLabel.qml"_s;
// The article body's renderer: its own markup, its own filtered pictures.
const QString kBodyRenderer = u"widgets/ArticleContent.qml"_s;
const QSet<QString> kBodyParts{kBodyRenderer, u"widgets/ContentTable.qml"_s, u"widgets/PictureViewer.qml"_s};
const QString kPicture = u"widgets/KImage.qml"_s;

// Stock pieces that show text with a Text guessing its format.
const QSet<QString> kMarkupTexts{u"Text"_s, u"Label"_s, u"PlaceholderText"_s};
// Stock controls that draw `text` with such a Text unless given a contentItem.
const QSet<QString> kTextControls{u"Button"_s,   u"ToolButton"_s,     u"RoundButton"_s,  u"DelayButton"_s,
                                  u"CheckBox"_s, u"CheckDelegate"_s,  u"RadioButton"_s,  u"RadioDelegate"_s,
                                  u"Switch"_s,   u"SwitchDelegate"_s, u"ItemDelegate"_s, u"SwipeDelegate"_s,
                                  u"MenuItem"_s, u"MenuBarItem"_s,    u"TabButton"_s,    u"ToolTip"_s};
// Stock containers that draw `title` unless given their own header.
const QHash<QString, QString> kTitled{
    {u"Dialog"_s, u"header"_s}, {u"Menu"_s, u"delegate"_s}, {u"GroupBox"_s, u"label"_s}};
const QSet<QString> kFields{u"TextField"_s, u"TextArea"_s};
const QSet<QString> kPictures{u"Image"_s, u"AnimatedImage"_s, u"BorderImage"_s, u"AnimatedSprite"_s, u"IconImage"_s};

struct Source
{
    QString code;   // comments blanked
    QString masked; // comments and string contents blanked
};

// Same length as the text, line breaks kept, so that offsets agree.
Source mask(const QString &text)
{
    Source s{text, text};
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto blank = [&](qsizetype from, qsizetype to, bool inCode) {
        for (qsizetype k = from; k < to && k < n; ++k) {
            if (text[k] == u'\n')
                continue;
            s.masked[k] = u' ';
            if (inCode)
                s.code[k] = u' ';
        }
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
            qsizetype end = text.indexOf(u'\n', i);
            end = end < 0 ? n : end;
            blank(i, end, true);
            i = end;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            qsizetype end = text.indexOf(u"*/"_s, i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end, true);
            i = end;
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            qsizetype k = i + 1;
            while (k < n && text[k] != c) {
                if (text[k] == u'\\')
                    ++k;
                ++k;
            }
            blank(i + 1, k, false);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return s;
}

qsizetype matchingBrace(const QString &masked, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < masked.size(); ++i) {
        if (masked[i] == u'{')
            ++depth;
        else if (masked[i] == u'}' && --depth == 0)
            return i;
    }
    return masked.size();
}

struct Declaration
{
    QString file;
    QString type;       // as written, qualifier dropped
    QString component;  // the inline component it defines, if any
    qsizetype open = 0; // its "{"
    int line = 0;
    // Direct bindings: name -> value (comments blanked).
    QMap<QString, QString> bindings;
};

// The bindings written directly in a declaration's body (not in the
// objects nested in it).
QMap<QString, QString> bindingsOf(const Source &s, qsizetype open, qsizetype close)
{
    static const QRegularExpression start(
        uR"(^\s*(?:(?:readonly|required|default)\s+)*(?:property\s+[\w.<>]+\s+)?([A-Za-z_][\w.]*)\s*:(?!:))"_s);
    QMap<QString, QString> found;
    int depth = 0;
    qsizetype lineStart = open + 1;
    for (qsizetype i = open + 1; i <= close; ++i) {
        const QChar c = s.masked[i];
        const bool endOfStatement = depth == 0 && (c == u'\n' || c == u';' || i == close);
        if (endOfStatement) {
            const QString head = s.masked.mid(lineStart, i - lineStart);
            const auto m = start.match(head);
            if (m.hasMatch() && !head.trimmed().endsWith(u'{')) {
                // The value runs on while lines continue an expression.
                qsizetype end = i;
                while (end < close) {
                    const QString sofar = s.masked.mid(lineStart, end - lineStart).trimmed();
                    qsizetype next = s.masked.indexOf(u'\n', end + 1);
                    next = next < 0 || next > close ? close : next;
                    const QString following = s.masked.mid(end + 1, next - end - 1).trimmed();
                    static const QRegularExpression operatorEnd(uR"([?:+\-*/&|,(=!<>]$)"_s);
                    static const QRegularExpression operatorStart(uR"(^[?:+\-*/&|.)])"_s);
                    if (!sofar.contains(operatorEnd) && !following.contains(operatorStart))
                        break;
                    end = next;
                }
                const qsizetype valueFrom = lineStart + m.capturedEnd(0);
                found.insert(m.captured(1), s.code.mid(valueFrom, end - valueFrom).trimmed());
                i = end;
            }
            lineStart = i + 1;
            continue;
        }
        if (c == u'{' || c == u'(' || c == u'[')
            ++depth;
        else if (c == u'}' || c == u')' || c == u']')
            --depth;
    }
    return found;
}

QList<Declaration> declarationsOf(const QString &file, const Source &s)
{
    static const QRegularExpression declaration(
        uR"((?:\bcomponent\s+(\w+)\s*:\s*)?\b((?:[A-Za-z_]\w*\.)*([A-Z]\w*))\s*\{)"_s);
    QList<Declaration> list;
    auto it = declaration.globalMatch(s.masked);
    while (it.hasNext()) {
        const auto m = it.next();
        Declaration d;
        d.file = file;
        d.type = m.captured(3);
        d.component = m.captured(1);
        d.open = m.capturedEnd(0) - 1;
        d.line = int(s.masked.left(m.capturedStart(2)).count(u'\n')) + 1;
        d.bindings = bindingsOf(s, d.open, matchingBrace(s.masked, d.open));
        list.append(d);
    }
    return list;
}

bool isLiteral(const QString &value)
{
    static const QRegularExpression literal(uR"(^(?:"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*')$)"_s);
    return literal.match(value).hasMatch();
}

// Every breach of the two rules, one line each ("file:line: what").
QStringList violations(const QMap<QString, QString> &files)
{
    QMap<QString, Source> sources;
    QList<Declaration> all;
    // The app's own components: file types and, per file, inline components.
    QHash<QString, Declaration> fileTypes;
    QHash<QString, QHash<QString, Declaration>> inlineTypes;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const Source s = mask(it.value());
        sources.insert(it.key(), s);
        const QList<Declaration> found = declarationsOf(it.key(), s);
        all += found;
        for (const Declaration &d : found)
            if (!d.component.isEmpty())
                inlineTypes[it.key()].insert(d.component, d);
        const auto root
            = std::find_if(found.cbegin(), found.cend(), [](const Declaration &d) { return d.component.isEmpty(); });
        if (root != found.cend()) {
            const QString name = it.key().section(u'/', -1).chopped(4);
            fileTypes.insert(name, *root);
        }
    }

    // A declaration's chain through the app's components to a stock type.
    const auto chain = [&](const Declaration &d) {
        QList<Declaration> links{d};
        QSet<QString> seen;
        QString file = d.file;
        QString type = d.type;
        while (!seen.contains(file + u':' + type)) {
            seen.insert(file + u':' + type);
            if (inlineTypes.value(file).contains(type))
                links.append(inlineTypes.value(file).value(type));
            else if (fileTypes.contains(type))
                links.append(fileTypes.value(type));
            else
                break;
            file = links.last().file;
            type = links.last().type;
        }
        return links;
    };
    const auto declares = [](const QList<Declaration> &links, const QString &name) {
        return std::any_of(links.cbegin(), links.cend(),
                           [&](const Declaration &l) { return l.bindings.contains(name); });
    };

    QStringList out;
    const auto report
        = [&](const Declaration &d, const QString &what) { out << u"%1:%2: %3"_s.arg(d.file).arg(d.line).arg(what); };
    for (const Declaration &d : all) {
        const QList<Declaration> links = chain(d);
        const QString stock = links.last().type;
        if (kMarkupTexts.contains(d.type) && d.file != kPlainLabel && !kBodyParts.contains(d.file))
            report(d, u"%1 guesses rich text: use KLabel"_s.arg(d.type));
        if (kPictures.contains(d.type) && d.file != kPicture && !kBodyParts.contains(d.file))
            report(d, u"%1 opens any address: use KImage"_s.arg(d.type));
        if (kTextControls.contains(stock) && !declares(links, u"contentItem"_s) && d.bindings.contains(u"text"_s)
            && !isLiteral(d.bindings.value(u"text"_s)))
            report(d, u"%1 draws this text as rich text: give it a KLabel contentItem"_s.arg(d.type));
        if (kTitled.contains(stock) && !declares(links, kTitled.value(stock)) && d.bindings.contains(u"title"_s)
            && !isLiteral(d.bindings.value(u"title"_s)))
            report(d, u"%1 draws its title as rich text: give it its own %2"_s.arg(d.type, kTitled.value(stock)));
        if (stock == u"ComboBox" && !declares(links, u"delegate"_s))
            report(d, u"%1 draws its entries as rich text: give it a delegate with a KLabel"_s.arg(d.type));
        if (kFields.contains(stock) && d.bindings.contains(u"placeholderText"_s)
            && !isLiteral(d.bindings.value(u"placeholderText"_s)))
            report(d, u"%1's placeholder is drawn as rich text: only the app's own words"_s.arg(d.type));
        if (d.bindings.contains(u"ToolTip.text"_s) && !isLiteral(d.bindings.value(u"ToolTip.text"_s)))
            report(d, u"the shared tool tip draws rich text: a ToolTip with a KLabel contentItem"_s);
        if (d.bindings.contains(u"icon.source"_s) && !isLiteral(d.bindings.value(u"icon.source"_s)))
            report(d, u"icon.source opens any address: use KImage"_s);
    }
    // Any other way to a text format (a binding or an assignment in script);
    // declaring plain text, the safe one, is allowed anywhere.
    static const QRegularExpression format(uR"(\btextFormat\b(?!\s*:\s*\w+\.PlainText\b))"_s);
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        if (it.key() == kPlainLabel || kBodyParts.contains(it.key()))
            continue;
        auto m = format.globalMatch(it.value().masked);
        while (m.hasNext()) {
            const auto hit = m.next();
            const int line = int(it.value().masked.left(hit.capturedStart()).count(u'\n')) + 1;
            out << u"%1:%2: textFormat is the plain label's and the body renderer's alone"_s.arg(it.key()).arg(line);
        }
    }
    // Colours come from the theme: a literal one cannot follow dark mode or
    // a change of the brand. "transparent" is no colour.
    static const QRegularExpression colour(
        uR"(["']#[0-9A-Fa-f]{3,8}["']|["'](?:white|black|red|green|blue|yellow|gray|grey|orange)["']|\bQt\.(?:rgba|hsla|hsva)\(\s*[0-9.])"_s);
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        auto m = colour.globalMatch(it.value().code);
        while (m.hasNext()) {
            const auto hit = m.next();
            const int line = int(it.value().code.left(hit.capturedStart()).count(u'\n')) + 1;
            out << u"%1:%2: colour %3 written out: take it from AppTheme"_s.arg(it.key()).arg(line).arg(hit.captured());
        }
    }
    return out;
}

// The app's QML files as built into the module, by their path under src/.
QMap<QString, QString> moduleFiles()
{
    QMap<QString, QString> files;
    QDirIterator it(u":/Kivora"_s, {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(path.mid(QStringLiteral(":/Kivora/").size()), QString::fromUtf8(file.readAll()));
    }
    return files;
}

} // namespace

class TestQmlRules : public QObject
{
    Q_OBJECT

private slots:
    void checker_data();
    void checker();
    void appFollowsTheRules();
};

void TestQmlRules::checker_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("qml");
    QTest::addColumn<QString>("caught"); // a part of the report, empty when none

    const QString w = u"widgets/Thing.qml"_s;
    QTest::newRow("bare label") << w << u"Item {\n  Label { text: a.title }\n}"_s << u"Thing.qml:2: Label"_s;
    QTest::newRow("bare text") << w << u"Item { Text { text: a } }"_s << u"Text guesses"_s;
    QTest::newRow("qualified label") << w << u"Item { C.Label{ text: a } }"_s << u"Label guesses"_s;
    QTest::newRow("label as a file root") << u"widgets/Heading.qml"_s << u"Label {\n}"_s << u"Heading.qml:1"_s;
    QTest::newRow("inline label component")
        << w << u"Item {\n  component Heading: Label { }\n  Heading { text: a }\n}"_s << u"Thing.qml:2"_s;
    QTest::newRow("contentItem label") << w << u"AbstractButton { contentItem: Label { text: a } }"_s
                                       << u"Label guesses"_s;
    QTest::newRow("plain label format undone")
        << w << u"Item { KLabel { textFormat: Text.RichText; text: a } }"_s << u"textFormat"_s;
    QTest::newRow("rich text edit") << w << u"Item { TextEdit { textFormat: TextEdit.RichText } }"_s << u"textFormat"_s;
    QTest::newRow("plain text declared") << w << u"Item { TextEdit { textFormat: TextEdit.PlainText; text: a } }"_s
                                         << QString();
    QTest::newRow("format set in script")
        << w << u"Item { Component.onCompleted: t.textFormat = 1 }"_s << u"textFormat"_s;
    QTest::newRow("button with site text") << w << u"Item { Button { text: article.title } }"_s << u"Button draws"_s;
    QTest::newRow("delegate with site text")
        << w << u"ListView { delegate: ItemDelegate { text: modelData.name } }"_s << u"ItemDelegate draws"_s;
    QTest::newRow("own button without contentItem")
        << w << u"Item { Link { text: a.name }\n component Link: Button { flat: true } }"_s << u"Link draws"_s;
    QTest::newRow("combo box of site names")
        << w << u"Item { ComboBox { model: names } }"_s << u"ComboBox draws its entries"_s;
    QTest::newRow("dialog titled by the site")
        << w << u"Item { Dialog { title: a.title } }"_s << u"Dialog draws its title"_s;
    QTest::newRow("placeholder from a property")
        << w << u"Item { TextField { placeholderText: hint } }"_s << u"placeholder"_s;
    QTest::newRow("tool tip of a name") << w << u"Item { Button {\n ToolTip.text: user.name\n} }"_s << u"tool tip"_s;
    QTest::newRow("picture element") << w << u"Item { Image { source: a.picture } }"_s << u"use KImage"_s;
    QTest::newRow("icon from an address") << w << u"Item { Button { icon.source: a.picture } }"_s << u"icon.source"_s;

    QTest::newRow("colour in hex") << w << u"Rectangle { color: \"#1D4ED8\" }"_s << u"colour \"#1D4ED8\""_s;
    QTest::newRow("colour by name") << w << u"Item { KLabel { color: dark ? 'white' : x } }"_s << u"colour 'white'"_s;
    QTest::newRow("colour by numbers") << w << u"Rectangle { color: Qt.rgba(1, 1, 1, 0.5) }"_s << u"colour Qt.rgba("_s;
    QTest::newRow("colours of the theme")
        << w << u"Rectangle { color: Qt.rgba(AppTheme.brand.r, 0, 0, 1); border.color: \"transparent\" }"_s
        << QString();
    QTest::newRow("plain label") << w << u"Item { KLabel { text: a.title } }"_s << QString();
    QTest::newRow("own label component") << w << u"Item {\n component H: KLabel { }\n H { text: a } }"_s << QString();
    QTest::newRow("button of the app's words")
        << w << u"Item { Button { text: \"دخول\"\n ToolTip.text: 'x' } }"_s << QString();
    QTest::newRow("button drawing its own text")
        << w << u"Item { Button { text: a.title; contentItem: KLabel { text: parent.text } } }"_s << QString();
    QTest::newRow("text continued on the next line")
        << w << u"Item { Dialog { title: \"أ\"\n    + \"ب\" } }"_s << u"Dialog draws its title"_s;
    QTest::newRow("words in strings and comments")
        << w << u"Item {\n // Label { text: a }\n property string s: \"Text { Image {\"\n}"_s << QString();
    QTest::newRow("combo box with its own entries")
        << w << u"Item { ComboBox { model: names; delegate: ItemDelegate { contentItem: KLabel { } } } }"_s
        << QString();
}

void TestQmlRules::checker()
{
    QFETCH(QString, file);
    QFETCH(QString, qml);
    QFETCH(QString, caught);
    // The sanctioned components, as the app has them, beside the case.
    QMap<QString, QString> files{
        {kPlainLabel, u"import QtQuick.Controls\nLabel { textFormat: Text.PlainText }\n"_s},
        {file, qml},
    };
    const QStringList found = violations(files);
    if (caught.isEmpty()) {
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    } else {
        QVERIFY2(!found.isEmpty(), "not caught");
        QVERIFY2(found.join(u'\n').contains(caught), qPrintable(found.join(u'\n')));
    }
}

void TestQmlRules::appFollowsTheRules()
{
    const QMap<QString, QString> files = moduleFiles();
    // The scan sees the module: the plain label and the renderer are in it.
    QVERIFY(files.contains(kPlainLabel));
    for (const QString &part : kBodyParts)
        QVERIFY2(files.contains(part), qPrintable(part));
    QVERIFY(files.contains(u"Main.qml"_s));
    const QStringList found = violations(files);
    for (const QString &breach : found)
        qWarning().noquote() << breach;
    QVERIFY2(found.isEmpty(), "the breaches are listed above");
}

QTEST_GUILESS_MAIN(TestQmlRules)
#include "tst_qml_rules.moc"
