/*
 * Checks how text is cut into segments of at most 200 UTF-16 units, with a single longer word as
 * the exception, and how the request address for a text and a voice is built. The chunk, byWords
 * and url tests are driven by tables: QtTest runs the matching _data function first, then the test
 * once for each row it added. Helpers build text of an exact length, so that rows can sit on
 * either side of the limit. The last test stands apart because it changes the site's base URL,
 * which is shared state, and has to put it back.
 */
#include "services/site_config.h"
#include "services/tts.h"

#include <QtTest>

namespace {

// A sentence of exactly `length` UTF-16 code units: Arabic words of four
// letters separated by single spaces, ending with `end` (one character).
QString sentence(int length, QChar end = QLatin1Char('.'), QChar letter = QChar(0x0628))
{
    // Guarantees at least one letter in front of the mark, so a sentence is never a bare mark.
    Q_ASSERT(length >= 2);
    QString s;
    s.reserve(length);
    // One unit is left free for `end`. Spaces fall at indexes 4, 9, 14 and so on; where the last
    // one would touch the mark, as with length 6, it becomes a letter and the final word has five
    // letters.
    while (s.size() < length - 1)
        s.append((s.size() % 5 == 4) ? QLatin1Char(' ') : letter);
    // Never end a word with a space right before the mark.
    if (s.endsWith(QLatin1Char(' ')))
        s[s.size() - 1] = letter;
    s.append(end);
    Q_ASSERT(s.size() == length);
    return s;
}

// `count` copies of `word` separated by single spaces.
QString repeatWords(const QString &word, int count)
{
    // For a count of one or more the result has count * word length + count - 1 units, as the join
    // puts no space at either end: 20 words of 9 give 199.
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(word);
    return list.join(QLatin1Char(' '));
}

} // namespace

class TestTts : public QObject
{
    Q_OBJECT

private slots:
    void chunk_data();
    void chunk();
    void byWords_data();
    void byWords();
    void url_data();
    void url();
    void urlUsesSiteBaseUrl();
};

void TestTts::chunk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    const int max = int(TtsService::kMaxSegmentLength);
    // The row lengths below are worked out for a limit of 200. A failed QCOMPARE returns from the
    // function, so with another limit the rows are not added at all.
    QCOMPARE(max, 200);

    // No segments, or one.
    QTest::newRow("empty") << QString() << QStringList();
    // U+FEFF counts as white space here, while the U+0085 row below expects that character to be
    // kept. QChar::isSpace decides both the other way, so QString::simplified() could not do this
    // reduction.
    QTest::newRow("white space only") << QStringLiteral(" \t\n\r\u00A0\u3000\uFEFF ") << QStringList();
    QTest::newRow("one word") << QStringLiteral("مرحبا") << QStringList{QStringLiteral("مرحبا")};
    QTest::newRow("white space reduced and trimmed") << QStringLiteral("\n\t  أهلا\t\tو  سهلا\r\n\u00A0\u2003بكم  \n")
                                                     << QStringList{QStringLiteral("أهلا و سهلا بكم")};
    QTest::newRow("not white space: U+0085, U+200B")
        << QStringLiteral("أ\u0085ب\u200Bج") << QStringList{QStringLiteral("أ\u0085ب\u200Bج")};

    // The 200-unit threshold of the whole text.
    const QString s99 = sentence(99), s100 = sentence(100);
    // 60 + 1 + 70 + 1 + 68 = 200. A text that fits is returned as one segment, whatever marks it
    // has inside.
    QTest::newRow("exactly 200, several sentences: one segment")
        << (sentence(60) + ' ' + sentence(70, QChar(0x061F)) + ' ' + sentence(68))
        << QStringList{sentence(60) + ' ' + sentence(70, QChar(0x061F)) + ' ' + sentence(68)};
    // The raw text has 2 + 100 + 4 + 99 + 1 = 206 units and the reduced one 200, so the limit has
    // to be applied after the reduction.
    QTest::newRow("200 after white-space reduction")
        << (QStringLiteral("  ") + s100 + QStringLiteral(" \n\t ") + s99 + QStringLiteral("\n"))
        << QStringList{s100 + ' ' + s99};
    QTest::newRow("201: split into sentences") << (s100 + ' ' + s100) << QStringList{s100, s100};
    // Passing a letter as the end gives text without any mark. The last word of each half starts
    // at index 95 and has five letters: 100 + 1 + 94 = 195 fits, while one more space and that
    // word would make 201.
    QTest::newRow("201 without a sentence end: split by words")
        << (sentence(100, QChar(0x0628)) + ' ' + sentence(100, QChar(0x0628)))
        << QStringList{sentence(100, QChar(0x0628)) + ' ' + sentence(100, QChar(0x0628)).left(94),
                       sentence(100, QChar(0x0628)).mid(95)};

    // Joining sentences within a long text.
    const QString s50 = sentence(50), s30 = sentence(30);
    QTest::newRow("100 + 99 join (200), the next starts anew")
        << (s100 + ' ' + s99 + ' ' + s50) << QStringList{s100 + ' ' + s99, s50};
    // A sentence that does not fit opens a new segment, and later ones may still join it: 100 + 1
    // + 50 = 151.
    QTest::newRow("100 + 100 do not join (201)")
        << (s100 + ' ' + s100 + ' ' + s50) << QStringList{s100, s100 + ' ' + s50};
    // Three sentences take 3 * 50 + 2 = 152 units; a fourth would make 203.
    QTest::newRow("many short sentences fill segments greedily")
        << repeatWords(s50, 9) << QStringList{repeatWords(s50, 3), repeatWords(s50, 3), repeatWords(s50, 3)};
    QTest::newRow("sentence of exactly 200 after others")
        << (s30 + ' ' + sentence(200)) << QStringList{s30, sentence(200)};

    // Which marks end a sentence. 150 + 1 + 60 = 211: split only at a real end.
    const QString tail = sentence(60);
    const struct
    {
        const char *name;
        char16_t mark;
    } ends[] = {{"full stop", u'.'},
                {"Arabic comma", 0x060C},
                {"Arabic semicolon", 0x061B},
                {"exclamation mark", u'!'},
                {"Arabic question mark", 0x061F}};
    for (const auto &end : ends) {
        const QString head = sentence(150, QChar(end.mark));
        QTest::addRow("split after %s", end.name) << (head + ' ' + tail) << QStringList{head, tail};
    }
    // Not sentence ends: the whole 211 is one sentence, cut between words.
    const struct
    {
        const char *name;
        QString separator;
    } notEnds[]
        = {{"Latin question mark", QStringLiteral("? ")},       {"Latin comma", QStringLiteral(", ")},
           {"Latin semicolon", QStringLiteral("; ")},           {"colon", QStringLiteral(": ")},
           {"line break without a mark", QStringLiteral("\n")}, {"full stop inside a word", QStringLiteral(".")}};
    for (const auto &notEnd : notEnds) {
        // 149 letters and spaces, the separator, then 60: the 200-unit word
        // group ends inside the tail, not at the separator.
        const QString head = sentence(149, QChar(0x0628));
        const QString text = head + notEnd.separator + tail;
        // chunk() turns a line break into a space, so the expected pieces come from a reduced
        // copy. For the other separators the copy equals `text`.
        const QString reduced = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The search starts at index 200, not 199, because the space itself is dropped and a group
        // may have exactly 200 units. With "? " the tail starts at 151 and has a space at 200, so
        // the cut is 200; with a separator of one unit it is 199.
        const qsizetype cut = reduced.lastIndexOf(QLatin1Char(' '), 200);
        QTest::addRow("no split after %s", notEnd.name) << text << QStringList{reduced.left(cut), reduced.mid(cut + 1)};
    }
    QTest::newRow("mark followed by a line break splits")
        << (sentence(150, QChar(0x061F)) + QStringLiteral("\n\n") + tail)
        << QStringList{sentence(150, QChar(0x061F)), tail};
    QTest::newRow("mark followed by a no-break space splits")
        << (sentence(150, QChar(0x060C)) + QChar(0x00A0) + tail) << QStringList{sentence(150, QChar(0x060C)), tail};

    // A sentence longer than 200 between others: what came before is emitted,
    // then its word groups, then the next sentence starts a fresh segment
    // (even though it would fit after the last word group).
    const QString word9 = QStringLiteral("abcdefghi");
    // 25 * 9 + 24 + 1 = 250. Twenty words take 199 units and a twenty-first would make 209, so the
    // groups are 20 words, then 5 words with the full stop.
    const QString long250 = repeatWords(word9, 25) + QLatin1Char('.');
    QCOMPARE(long250.size(), 250);
    QTest::newRow("long sentence in the middle")
        << (s50 + ' ' + long250 + ' ' + s30)
        << QStringList{s50, repeatWords(word9, 20), repeatWords(word9, 5) + QLatin1Char('.'), s30};
    QTest::newRow("long sentence first") << (long250 + ' ' + s30)
                                         << QStringList{repeatWords(word9, 20),
                                                        repeatWords(word9, 5) + QLatin1Char('.'), s30};

    // A word longer than 200 is emitted whole.
    const QString link = QStringLiteral("https://news.example/") + QString(209, QLatin1Char('a'));
    QCOMPARE(link.size(), 230);
    // The full stop inside the link has no space after it, so the text is one sentence and is
    // grouped by words. Nothing can join the link within the limit, which leaves the words around
    // it as segments of their own.
    QTest::newRow("230-unit word alone and uncut") << (QStringLiteral("انظر ") + link + QStringLiteral(" هنا"))
                                                   << QStringList{QStringLiteral("انظر"), link, QStringLiteral("هنا")};

    // Lengths count UTF-16 code units: each emoji is two.
    const QString emoji = QStringLiteral("\U0001F600");
    const QString emoji121 = emoji.repeated(60) + QLatin1Char('.');
    const QString emoji80 = emoji.repeated(40);
    // 121 + 1 + 80 = 202 units, so the two are split. Counted in code points they would be 61 + 1
    // + 40 = 102 and stay together.
    QTest::newRow("surrogate pairs count twice") << (emoji121 + ' ' + emoji80) << QStringList{emoji121, emoji80};
}

void TestTts::chunk()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    const QStringList segments = TtsService::chunk(text);
    QCOMPARE(segments, expected);
}

// These rows call the word grouping directly, with text already reduced to single spaces, so its
// edges show without the sentence splitting of chunk().
void TestTts::byWords_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QStringList>("expected");

    const QString w9 = QStringLiteral("abcdefghi");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("few words") << QStringLiteral("أ ب ج") << QStringList{QStringLiteral("أ ب ج")};
    // 19 words of 9 and their spaces: 189; a space and 10 more make 200.
    QTest::newRow("group of exactly 200") << (repeatWords(w9, 19) + QStringLiteral(" abcdefghij"))
                                          << QStringList{repeatWords(w9, 19) + QStringLiteral(" abcdefghij")};
    QTest::newRow("group that would be 201") << (repeatWords(w9, 19) + QStringLiteral(" abcdefghijk"))
                                             << QStringList{repeatWords(w9, 19), QStringLiteral("abcdefghijk")};
    QTest::newRow("many groups") << repeatWords(w9, 50)
                                 << QStringList{repeatWords(w9, 20), repeatWords(w9, 20), repeatWords(w9, 10)};
    const QString w200(200, QChar(0x0645));
    const QString w230(230, QLatin1Char('z'));
    QTest::newRow("word of exactly 200 after a word")
        << (QStringLiteral("قال ") + w200) << QStringList{QStringLiteral("قال"), w200};
    // A word over the limit at the very start must not leave an empty group before it, nor, in the
    // next row, between two such words.
    QTest::newRow("word of 230 first") << (w230 + QStringLiteral(" بعد")) << QStringList{w230, QStringLiteral("بعد")};
    QTest::newRow("words of 230 in a row") << (w230 + ' ' + w230) << QStringList{w230, w230};
    QTest::newRow("word of 230 alone") << w230 << QStringList{w230};
}

void TestTts::byWords()
{
    QFETCH(QString, sentence);
    QFETCH(QStringList, expected);
    QCOMPARE(TtsService::byWords(sentence), expected);
}

void TestTts::url_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QByteArray>("expected");

    const QUrl base(QStringLiteral("https://news.example"));
    const QByteArray prefix = "https://news.example/wp-admin/admin-ajax.php?action=kivora_tts&v=";
    const QString voice = QStringLiteral("ar-SA-HamedNeural");
    // Ends with the name of the text parameter, so the encoded text follows `prefix + v` directly.
    const QByteArray v = "ar-SA-HamedNeural&t=";

    // The text is written as UTF-8 in form style: a space becomes +, and & becomes %26, as a bare
    // & would end the parameter.
    QTest::newRow("Arabic, spaces and an ampersand")
        << QStringLiteral("مرحبا بكم & أهلا") << voice << base
        << prefix + v + "%D9%85%D8%B1%D8%AD%D8%A8%D8%A7+%D8%A8%D9%83%D9%85+%26+%D8%A3%D9%87%D9%84%D8%A7";
    // Unlike chunk(), url() leaves white space inside the text alone, so two spaces come out as
    // ++.
    QTest::newRow("text trimmed, inner spaces kept") << QStringLiteral(" \n\u00A0\u3000نص  آخر\t\uFEFF ") << voice
                                                     << base << prefix + v + "%D9%86%D8%B5++%D8%A2%D8%AE%D8%B1";
    QTest::newRow("unreserved characters unchanged")
        << QStringLiteral("AZaz09-._~") << voice << base << prefix + v + "AZaz09-._~";
    // A literal + has to become %2B, or a form decoder would read it back as a space.
    QTest::newRow("every other printable ASCII character escaped")
        << QStringLiteral("x !\"#$%&'()*+,/:;<=>?@[\\]^`{|}x") << voice << base
        << prefix + v + "x+%21%22%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7Dx";
    QTest::newRow("controls and line breaks inside")
        << QStringLiteral("a\tb\nc") << voice << base << prefix + v + "a%09b%0Ac";
    QTest::newRow("four-byte UTF-8") << QStringLiteral("\U0001F600") << voice << base << prefix + v + "%F0%9F%98%80";
    QTest::newRow("no-break space inside") << QStringLiteral("a\u00A0b") << voice << base << prefix + v + "a%C2%A0b";
    QTest::newRow("empty text") << QString() << voice << base << prefix + v;

    // The voice goes in as given: not trimmed, not form-encoded.
    QTest::newRow("voice with reserved characters")
        << QStringLiteral("x") << QStringLiteral("a+b=c_d~e") << base << prefix + "a+b=c_d~e&t=x";
    // A space in the voice becomes %20, not the + used for the text.
    QTest::newRow("voice not trimmed") << QStringLiteral("x") << QStringLiteral(" ar-EG-SalmaNeural ") << base
                                       << prefix + "%20ar-EG-SalmaNeural%20&t=x";
    QTest::newRow("empty voice") << QStringLiteral("x") << QString() << base << prefix + "&t=x";

    QTest::newRow("base with port") << QStringLiteral("x") << voice << QUrl(QStringLiteral("http://127.0.0.1:8642"))
                                    << QByteArray("http://127.0.0.1:8642/wp-admin/admin-ajax.php?action=kivora_tts&v=")
                                           + v + "x";
    QTest::newRow("base with a trailing slash")
        << QStringLiteral("x") << voice << QUrl(QStringLiteral("https://news.example/")) << prefix + v + "x";
    // The path of the base is kept and its slash not doubled. Resolving an absolute /wp-admin path
    // against the base would lose /news.
    QTest::newRow("base with a path")
        << QStringLiteral("x") << voice << QUrl(QStringLiteral("https://example.org/news/"))
        << QByteArray("https://example.org/news/wp-admin/admin-ajax.php?action=kivora_tts&v=") + v + "x";
    // Without a base the result is an empty address, not a relative one.
    QTest::newRow("no base") << QStringLiteral("x") << voice << QUrl() << QByteArray();
}

void TestTts::url()
{
    QFETCH(QString, text);
    QFETCH(QString, voice);
    QFETCH(QUrl, base);
    QFETCH(QByteArray, expected);

    const QUrl address = TtsService::url(text, voice, base);
    // toEncoded() keeps the percent escapes, while the default toString() decodes some of them and
    // could hide a difference.
    QCOMPARE(address.toEncoded(), expected);
    // An empty QUrl is not valid, so the row without a base ends with the comparison above.
    if (!expected.isEmpty()) {
        QVERIFY(address.isValid());
        // QUrl's other views of the query keep it as built, too.
        QCOMPARE(address.query(QUrl::FullyEncoded).toUtf8(), expected.mid(expected.indexOf('?') + 1));
    }
}

void TestTts::urlUsesSiteBaseUrl()
{
    // The old base is put back before the first comparison, because a failed QCOMPARE returns at
    // once and would leave the changed base to whatever runs next.
    const QUrl saved = SiteConfig::baseUrl();
    SiteConfig::setBaseUrl(QUrl(QStringLiteral("https://site.example")));
    const QByteArray address = TtsService::url(QStringLiteral(" نص "), QStringLiteral("v")).toEncoded();
    SiteConfig::setBaseUrl(QUrl());
    // Calling again after the base was cleared shows that it is read at each call and not kept
    // from the first one.
    const QUrl unset = TtsService::url(QStringLiteral("نص"), QStringLiteral("v"));
    SiteConfig::setBaseUrl(saved);

    QCOMPARE(address, QByteArray("https://site.example/wp-admin/admin-ajax.php?action=kivora_tts&v=v&t=%D9%86%D8%B5"));
    QVERIFY(unset.isEmpty());
}

// Creates a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestTts)
#include "tst_tts.moc"
