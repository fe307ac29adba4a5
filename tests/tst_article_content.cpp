// The article body's conversion from the site's HTML to native blocks: what
// text, formatting, links and pictures the reader is shown, and what of the
// site's markup never reaches a text element.

#include "widgets/article_content.h"

#include <QFile>
#include <QUrl>
#include "theme/app_theme.h"
#include "utils/url_launcher.h"
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ArticleContent;

namespace {

// Runs as a short readable line: **bold**, _italic_, [text](address) for a
// link ([text]() when it is not offered), ⏎ for a line break, and
// sub(), sup(), small(), code(), mark(), del(), ins() for the rest.
QString describe(const QList<Run> &runs)
{
    // Adjacent runs are written one after another with nothing between them, so the string also
    // shows where the parser ended one run and began the next: a bold run followed by a bold
    // italic one reads "**a ****_b_**", with four asterisks at the seam.
    QString out;
    for (const Run &run : runs) {
        // A break run contributes the sign alone. Its text and formatting are not looked at, so a
        // run carrying both would lose its text here.
        if (run.lineBreak) {
            out += u'⏎';
            continue;
        }
        QString text = run.text;
        // Captures the text by reference and rewrites it in place, so the calls nest: an earlier
        // call ends up further in. Their order is therefore part of the expected strings. Small
        // raised text, for one, reads small(sup(x)).
        const auto wrap = [&text](bool on, const char *name) {
            if (on)
                text = QLatin1String(name) + u'(' + text + u')';
        };
        wrap(run.shift < 0, "sub");
        wrap(run.shift > 0, "sup");
        wrap(run.small, "small");
        wrap(run.mono, "code");
        wrap(run.mark, "mark");
        wrap(run.strike, "del");
        wrap(run.underline, "ins");
        if (run.italic)
            text = u'_' + text + u'_';
        if (run.bold)
            text = u"**"_s + text + u"**"_s;
        // Tests the link flag, not the address. A link the parser refused keeps its flag with an
        // empty href and prints as [text](), which tells it apart from plain text.
        if (run.link)
            text = u'[' + text + u"]("_s + run.href + u')';
        out += text;
    }
    return out;
}

// One line per block, with a prefix for its type. The switch has no default, so a block of a type
// not listed adds no line, and a comparison would then come out one entry short.
QStringList describe(const QList<Block> &blocks)
{
    QStringList lines;
    for (const Block &block : blocks) {
        switch (block.type) {
        case Block::Paragraph: lines << u"p: "_s + describe(block.runs); break;
        case Block::Heading: lines << u"h%1: "_s.arg(block.level) + describe(block.runs); break;
        // The children go through this same function, so a quotation's paragraphs keep their own
        // prefixes and are joined by " / " on a single line.
        case Block::Quote: lines << u"quote[ "_s + describe(block.children).join(u" / "_s) + u" ]"_s; break;
        case Block::Figure: {
            // A picture's own caption (a gallery's) follows its address.
            QStringList pictures;
            for (const Picture &picture : block.pictures)
                pictures << (picture.caption.isEmpty() ? picture.address
                                                       : picture.address + u" ("_s + describe(picture.caption) + u')');
            // The bar is written even when there is no caption, which is why expected figure lines
            // can end in " | ". Tables and embeds leave it out when their caption is empty.
            lines << u"figure: "_s + pictures.join(u' ') + u" | "_s + describe(block.caption);
            break;
        }
        case Block::Table: {
            QStringList rows;
            for (const TableRow &row : block.rows) {
                QStringList cells;
                // A cell over several columns carries its span, as in "total {4}". A span of 1
                // adds nothing, so ordinary cells stay readable.
                for (const TableCell &cell : row.cells)
                    cells << describe(cell.runs) + (cell.span > 1 ? u" {%1}"_s.arg(cell.span) : QString());
                rows << u'[' + cells.join(u" | "_s) + u']';
            }
            lines << u"table: "_s + rows.join(u' ')
                         + (block.caption.isEmpty() ? QString() : u" | "_s + describe(block.caption));
            break;
        }
        case Block::Rule: lines << u"hr"_s; break;
        case Block::Embed: {
            // Indexed by the numeric value of embedKind, so these names must stand in the order of
            // that enum. A new kind needs a name here as well, or the lookup reads past the end.
            static const char *const kinds[] = {"video", "audio", "frame"};
            lines << u"embed: "_s + QLatin1String(kinds[int(block.embedKind)])
                         + (block.address.isEmpty() ? QString() : u' ' + block.address)
                         + (block.caption.isEmpty() ? QString() : u" | "_s + describe(block.caption));
            break;
        }
        case Block::Notice: lines << u"notice: "_s + describe(block.runs); break;
        case Block::List: {
            QStringList items;
            // Two spaces per level of depth come before the marker, and the marker is printed as
            // the parser made it. A bullet, a number, a letter or a Roman numeral is thus part of
            // what is compared.
            for (const ListItem &item : block.items)
                items << QString(item.depth * 2, u' ') + item.marker + u' ' + describe(item.runs);
            lines << (block.ordered ? u"ol: "_s : u"ul: "_s) + items.join(u"; "_s);
            break;
        }
        }
    }
    return lines;
}

// Reads a saved article body from the tests' directory, whose path is fixed when the test is
// compiled. A missing file ends the whole program through qFatal, since an empty string would pass
// for an article without content.
QString fixture(const char *name)
{
    QFile file(QStringLiteral(KIVORA_TESTS_DIR "/bodies/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return QString::fromUtf8(file.readAll());
}

// Each block's direction and alignment, as the view lays it out.
QStringList layout(const QList<Block> &blocks)
{
    // Indexed by block.align, so the order has to follow that enum. "start" and "end" depend on
    // the block's direction, while "left" and "right" are physical sides.
    static const char *const aligns[] = {"start", "end", "center", "left", "right", "justify"};
    QStringList lines;
    for (const Block &block : blocks)
        lines << QLatin1String(block.rightToLeft ? "rtl " : "ltr ") + QLatin1String(aligns[block.align]);
    return lines;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot of the same name, which then runs once per
// row. Helpers therefore belong outside the slots section.
class TestArticleContent : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data();
    void blocks();
    void markupIsOurs_data();
    void markupIsOurs();
    void pictureAddresses_data();
    void pictureAddresses();
    void gapsCollapse();
    void fixtures_data();
    void fixtures();
    void directionAndAlignment_data();
    void directionAndAlignment();
    void picturesKeepWhatTheViewNeeds();
    void deepNestingIsFlattened();
    void longBodyIsCut();
    void longWordsCanWrap();
    void mailLinks_data();
    void mailLinks();
    void addressesReadAgainstTheSite_data();
    void addressesReadAgainstTheSite();
    void picturesOfferTheirSizes();
    void pictureOrder_data();
    void pictureOrder();
    void embedsTellThemselvesApart();
    void definitionsVerseAndInlineSizes();
    void textForScreenReaders();
};

void TestArticleContent::blocks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("expected");

    // No text gives an empty list, not one empty paragraph.
    QTest::newRow("empty") << u""_s << QStringList{};
    // A no-break space counts as blank when deciding whether a paragraph is worth keeping, and a
    // line break on its own does not make one.
    QTest::newRow("only spaces and empty paragraphs") << u"  \n <p>&nbsp;</p><p> </p><br>"_s << QStringList{};
    // Runs of spaces and the newline collapse to one space. The link comes out as two runs with
    // the same address, because its second word is bold and a run has one format throughout. The
    // &amp; in the address is decoded to a plain ampersand.
    QTest::newRow("arabic text with nested inline markup")
        << u"<p>أعلنت   الوزارة\n<strong>خطة <em>جديدة</em></strong> اليوم<br>ضمن <a href=\"https://news.example/x?a=1&amp;b=2\">برنامج <b>وطني</b></a>.</p>"_s
        << QStringList{
               u"p: أعلنت الوزارة **خطة ****_جديدة_** اليوم⏎ضمن [برنامج ](https://news.example/x?a=1&b=2)[**وطني**](https://news.example/x?a=1&b=2)."_s};
    QTest::newRow("link inside a heading")
        << u"<h2>عنوان <a href=\"https://news.example/t\">مع رابط</a></h2><h3>فرعي</h3><p>نص</p>"_s
        << QStringList{u"h2: عنوان [مع رابط](https://news.example/t)"_s, u"h3: فرعي"_s, u"p: نص"_s};
    // The source named in <cite> becomes an italic paragraph of its own inside the quotation
    // rather than a separate field.
    QTest::newRow("quotation")
        << u"<p>قبل</p><blockquote class=\"wp-block-quote\"><p>«الاقتصاد أولًا»</p><cite>الوزير</cite></blockquote><p>بعد</p>"_s
        << QStringList{u"p: قبل"_s, u"quote[ p: «الاقتصاد أولًا» / p: _الوزير_ ]"_s, u"p: بعد"_s};
    // Quotations do not nest in the result: the inner one's text joins the outer one's children as
    // a further paragraph.
    QTest::newRow("quotation inside a quotation reads as its paragraphs")
        << u"<blockquote>أ<blockquote>ب</blockquote></blockquote>"_s << QStringList{u"quote[ p: أ / p: ب ]"_s};
    QTest::newRow("figure with picture and caption")
        << u"<figure class=\"wp-block-image\"><img src=\"https://news.example/a.jpg\" alt=\"\"><figcaption>صورة <em>المؤتمر</em></figcaption></figure>"_s
        << QStringList{u"figure: https://news.example/a.jpg | صورة _المؤتمر_"_s};
    // The inner figures give one block with two pictures, not a block each. The view can then lay
    // them out together.
    QTest::newRow("gallery gathers its pictures")
        << u"<figure class=\"wp-block-gallery\"><figure><img src=\"http://a.example/1.png\"></figure><figure><img src=\"http://a.example/2.png\"></figure></figure>"_s
        << QStringList{u"figure: http://a.example/1.png http://a.example/2.png | "_s};
    // A paragraph holds runs only, so a picture in the middle closes the paragraph and opens a new
    // one after it. The spaces next to the picture are trimmed from both halves.
    QTest::newRow("picture inside running text splits it")
        << u"<p>قبل <img src=\"https://a.example/p.jpg\"> بعد</p>"_s
        << QStringList{u"p: قبل"_s, u"figure: https://a.example/p.jpg | "_s, u"p: بعد"_s};
    // Refused pictures leave no empty place: the paragraph is not split by them, and a figure left
    // without a picture gives no block. The "/wp-content" address is refused here because parse()
    // is called without the site's address to read it against.
    QTest::newRow("pictures that may not be requested are left out")
        << u"<p>نص<img src=\"file:///etc/passwd\"><img src=\"/wp-content/a.jpg\"><img src=\"data:image/png;base64,AAAA\"><img src=\"javascript:alert(1)\"><img></p><figure><img src=\"ftp://a.example/x.jpg\"></figure>"_s
        << QStringList{u"p: نص"_s};
    // A frame or an object is a card with the address it would load (a web
    // address only), never its content.
    QTest::newRow("script, style and form never show; frames and objects are cards, not their content")
        << u"<p>أ</p><script>alert('x')</script><style>p{color:red}</style><iframe src=\"https://evil.example\">إطار</iframe><object data=\"x.swf\">كائن</object><form action=\"/x\"><input value=\"قيمة\">نص النموذج<button>زر</button></form><noscript>بديل</noscript><p>ب<script>document.write('ج')</script></p>"_s
        << QStringList{u"p: أ"_s, u"embed: frame https://evil.example"_s, u"embed: frame"_s, u"p: ب"_s};
    // A refused link keeps its words and its link flag and loses just the address. The scheme is
    // compared without regard to case, while the address itself stays as the site wrote it,
    // capitals included.
    QTest::newRow("only http, https and mailto links are offered")
        << u"<p><a href=\"javascript:alert(1)\">اضغط</a> <a href=\"file:///etc/passwd\">ملف</a> <a href=\"kivora-app://x\">تطبيق</a> <a href=\"/relative\">نسبي</a> <a href=\"mailto:desk@news.example\">راسلنا</a> <a href=\"HTTPS://NEWS.example/\">موقع</a></p>"_s
        << QStringList{
               u"p: [اضغط]() [ملف]() [تطبيق]() [نسبي]() [راسلنا](mailto:desk@news.example) [موقع](HTTPS://NEWS.example/)"_s};
    // The blank item is dropped, two paragraphs in one item are joined by a line break, and the
    // bullet changes with depth. With start="3" the two items are numbered 3 and 4.
    QTest::newRow("lists, nested and numbered from their start")
        << u"<ul><li>أول</li><li>ثانٍ<ul><li>فرعي <b>مهم</b></li></ul></li><li> </li></ul><ol start=\"3\"><li><p>ج</p><p>د</p></li><li>هـ</li></ol>"_s
        << QStringList{u"ul: • أول; • ثانٍ;   ◦ فرعي **مهم**"_s, u"ol: 3. ج⏎د; 4. هـ"_s};
    // 2147483647 is the largest 32-bit int, so the second item needs a wider counter to reach
    // 2147483648; the reversed list goes the other way from the smallest. Letters count in the
    // same manner, x following w in the last place. A start that does not fit 32 bits is ignored
    // and the list begins at 1.
    QTest::newRow("numbers at the edge of 32 bits count on without wrapping")
        << u"<ol start=\"2147483647\"><li>أ</li><li>ب</li></ol><ol reversed start=\"-2147483648\"><li>ج</li><li>د</li></ol><ol type=\"a\"><li value=\"2147483647\">هـ</li><li>و</li></ol><ol start=\"99999999999\"><li>ز</li></ol>"_s
        << QStringList{u"ol: 2147483647. أ; 2147483648. ب"_s, u"ol: -2147483648. ج; -2147483649. د"_s,
                       u"ol: fxshrxw. هـ; fxshrxx. و"_s, u"ol: 1. ز"_s};
    // A table is a grid and a rule a divider, no longer flattened or lost.
    QTest::newRow("other block elements: containers are paragraphs, a table a grid, hr a divider")
        << u"<div>قسم</div><section><p>فقرة</p></section><table><tr><td>خلية ١</td><td>خلية ٢</td></tr></table><hr><pre>سطر\n  ثانٍ</pre>"_s
        << QStringList{u"p: قسم"_s, u"p: فقرة"_s, u"table: [خلية ١ | خلية ٢]"_s, u"hr"_s, u"p: سطر⏎  ثانٍ"_s};
    // The second <p> closes the first, but the unclosed <b> carries on into it, as HTML parsers
    // do. The stray </i> and </div> are passed over.
    QTest::newRow("malformed markup is read as far as it goes")
        << u"<p>غير <b>مغلق<p>فقرة</i> أخرى</div>"_s << QStringList{u"p: غير **مغلق**"_s, u"p: **فقرة أخرى**"_s};
    // Entities are decoded once, into text. The result holds real angle brackets, so they have to
    // be escaped again when the markup is written, which markupIsOurs() checks.
    QTest::newRow("entities and markup-like text stay text")
        << u"<p>&lt;b&gt;ليس عريضًا&lt;/b&gt; &amp; &quot;نص&quot;</p>"_s
        << QStringList{u"p: <b>ليس عريضًا</b> & \"نص\""_s};
}

void TestArticleContent::blocks()
{
    // No site address is passed, so the rows see how parse() treats addresses when it has nothing
    // to complete them with.
    QFETCH(QString, html);
    QTEST(describe(parse(html)), "expected");
}

void TestArticleContent::markupIsOurs_data()
{
    // These rows look one stage later than blocks(): not at the runs but at the rich text that
    // toVariant() writes from them for a text element.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("markup");

    QTest::newRow("text that looks like markup is escaped")
        << u"<p>&lt;img src=x onerror=alert(1)&gt; &amp;</p>"_s << u"&lt;img src=x onerror=alert(1)&gt; &amp;"_s;
    // The tags are written from the run's flags, so <strong> and <em> come out as <b> and <i>
    // whatever the site used.
    QTest::newRow("bold, italic and line break")
        << u"<p><strong>أ</strong><em>ب</em><br>ج</p>"_s << u"<b>أ</b><i>ب</i><br/>ج"_s;
    // The colour is taken from the theme when the table is built, so a changed palette does not
    // break the row. The ampersand in the address must appear as &amp; again, since it stands
    // inside an attribute.
    QTest::newRow("link in the link colour, without underline, address escaped")
        << u"<h2><a href=\"https://news.example/?q=1&amp;r=2\">رابط</a></h2>"_s
        << u"<a href=\"https://news.example/?q=1&amp;r=2\" style=\"color:"_s + AppTheme::link().name()
               + u";text-decoration:none\">رابط</a>"_s;
    // The address holds a raw double quote, which would end the href attribute early. The words
    // keep the link colour, but a span stands in for the anchor, so there is nothing to tap.
    QTest::newRow("an address that would break out of the attribute is not offered")
        << u"<p><a href='https://news.example/\"onmouseover=\"x'>رابط</a></p>"_s
        << u"<span style=\"color:"_s + AppTheme::link().name() + u"\">رابط</span>"_s;
    // The paragraph's and the span's attributes have no counterpart in a run, so nothing of them
    // is left to write out and the bare word remains.
    QTest::newRow("attributes and styles of the site are not carried over")
        << u"<p style=\"font-size:90px\" onclick=\"x()\"><span style=\"color:red\" class=\"big\">نص</span></p>"_s
        << u"نص"_s;
    // <del> and <s> set the same flag, so the two neighbours share one span. The highlight sets
    // both background and text colour, since text in the theme's ordinary colour might not be
    // readable on it.
    QTest::newRow("struck, inserted, lowered, raised, small and highlighted text")
        << u"<p><del>أ</del><s>ب</s><ins>ج</ins>H<sub>2</sub>O<sup>3</sup><small>د</small><mark>هـ</mark></p>"_s
        << u"<span title=\"struck\">أب</span><span title=\"underlined\">ج</span>H<sub>2</sub>O<sup>3</sup><small>د</small><span style=\"background-color:"_s
               + AppTheme::mark().name() + u";color:"_s + AppTheme::onMark().name() + u"\">هـ</span>"_s;
    // Code is escaped like other text. The <small> stands inside the font span, and the two pieces
    // stay separate runs because the space between them is not code.
    QTest::newRow("code in the monospace face, still escaped")
        << u"<p><code>a &lt; b</code> <kbd>Ctrl</kbd></p>"_s
        << u"<span style=\"font-family:'monospace'\"><small>a &lt; b</small></span> <span style=\"font-family:'monospace'\"><small>Ctrl</small></span>"_s;
}

void TestArticleContent::markupIsOurs()
{
    QFETCH(QString, html);
    // toVariant() turns the blocks into the list of maps that the view is given, so the markup
    // checked is the markup shown.
    const QVariantList blocks = toVariant(parse(html));
    // Has to come before first() below, which must not be called on an empty list. It also makes
    // sure that no row's text was spread over two blocks.
    QCOMPARE(blocks.size(), 1);
    QTEST(blocks.first().toMap().value(u"text"_s).toString(), "markup");
}

void TestArticleContent::pictureAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << u"https://news.example/a.jpg"_s << true;
    // The scheme and the presence of a host decide. A loopback address with a port passes like
    // another host.
    QTest::newRow("http") << u"http://127.0.0.1:8642/wp-content/a.png"_s << true;
    QTest::newRow("file") << u"file:///home/user/a.png"_s << false;
    QTest::newRow("qrc") << u"qrc:/Kivora/x.png"_s << false;
    QTest::newRow("data") << u"data:image/png;base64,AAAA"_s << false;
    QTest::newRow("relative") << u"/wp-content/a.jpg"_s << false;
    // Three slashes leave the host empty, so there is no server to ask although the scheme is
    // allowed.
    QTest::newRow("no host") << u"https:///a.jpg"_s << false;
}

void TestArticleContent::pictureAddresses()
{
    QFETCH(QString, address);
    QTEST(isPictureAddress(address), "allowed");
}

void TestArticleContent::gapsCollapse()
{
    // Adjacent margins collapse to the larger one; the first block has none.
    const QVariantList blocks
        = toVariant(parse(u"<p>أ</p><h2>ب</h2><p>ج</p><blockquote><p>د</p><p>هـ</p></blockquote><h4>و</h4>"_s));
    // One gap for each block at the top level; the quotation counts as one block, and its
    // paragraphs are looked at separately below.
    QList<qreal> gaps;
    for (const QVariant &block : blocks)
        gaps << block.toMap().value(u"gapBefore"_s).toReal();
    // In order: the first paragraph 0, the h2 18, the paragraph after it 16.5, the quotation 16.5,
    // the h4 22. A sum of neighbouring margins would give larger numbers. The values have exact
    // binary forms, so comparing them for equality holds.
    QCOMPARE(gaps, (QList<qreal>{0, 18, 16.5, 16.5, 22}));
    // The quotation's children are spaced as a list of their own: the count starts over, so the
    // first has no gap above it and the second has a paragraph's usual 16.5.
    const QVariantList quoted = blocks[3].toMap().value(u"blocks"_s).toList();
    QCOMPARE(quoted.size(), 2);
    QCOMPARE(quoted[0].toMap().value(u"gapBefore"_s).toReal(), 0);
    QCOMPARE(quoted[1].toMap().value(u"gapBefore"_s).toReal(), 16.5);
}

void TestArticleContent::fixtures_data()
{
    // Whole bodies as a site sends them, read without the site's address. A change in how blocks
    // or runs are split shows up here even when the small rows of blocks() still pass, so the
    // expected lines have to be checked against the fixture before they are altered.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // A table with a header row, links, formatting, a spanning footer and
    // a caption; a wide classic table whose spanned cell leaves its place.
    QTest::newRow("table")
        << u"table.html"_s
        << QStringList{
               u"p: أعلنت وزارة الطاقة أسعار المحروقات الجديدة التي تسري من منتصف الليل:"_s,
               u"table: [**المنتج** | **السعر السابق** | **السعر الجديد** | **المصدر**] [بنزين **95** | 2.18 | 2.33 | [وزارة الطاقة](https://energy.example/prices)] [بنزين **91** | 2.05 | 2.18 | [وزارة الطاقة](https://energy.example/prices)] [ديزل | 1.66 | _دون تغيير_ | —] [الأسعار بالريال لكل لتر {4}] | جدول: أسعار الوقود لشهر يوليو"_s,
               u"p: وفي الدوري، ترتيب الفرق بعد الجولة العاشرة:"_s,
               u"table: [**Pos** | **Team** | **Played** | **Won** | **Drawn** | **Lost** | **Goals for** | **Goals against** | **Goal difference** | **Points**] [1 | [Al Nasr Sports Club](https://league.example/clubs/al-nasr) | 10 | 8 | 1 | 1 | 24 | 7 | +17 | **25**] [2 | [Al Hilal Football Club](https://league.example/clubs/al-hilal) | 10 | 7 | 2 | 1 | 21 | 9 | +12 | **23**] [3 | Al Ahli | 10 | 6 | 2 | 2 | 18 | 10 | +8 | **20**] [ | Al Ittihad | 10 | 6 | 2 | 2 | 17 | 11 | +6 | **20**]"_s,
           };
    // The gallery shortcode: each thumbnail with its own caption, in one grid.
    QTest::newRow("classic-gallery")
        << u"classic-gallery.html"_s
        << QStringList{
               u"p: صور من افتتاح معرض الكتاب الدولي في دورته الجديدة:"_s,
               u"figure: https://news.example/wp-content/uploads/2024/05/expo-1-150x150.jpg (الجناح الرئيسي للمعرض) https://news.example/wp-content/uploads/2024/05/expo-2-150x150.jpg (زوار من مختلف _الأعمار_) https://news.example/wp-content/uploads/2024/05/expo-3-150x150.jpg https://news.example/wp-content/uploads/2024/05/expo-4-150x150.jpg (ركن الأطفال) https://news.example/wp-content/uploads/2024/05/expo-5-150x150.jpg (الندوات الحوارية) | "_s,
               u"p: ويستمر المعرض حتى نهاية الأسبوع المقبل."_s,
           };
    // The editor's galleries, current and older: pictures with captions, and
    // the gallery's own caption.
    QTest::newRow("block-gallery")
        << u"block-gallery.html"_s
        << QStringList{
               u"p: جولة مصوّرة في مهرجان الزيتون:"_s,
               u"figure: https://news.example/wp-content/uploads/2024/05/olive-1-1024x683.jpg (بساتين الزيتون عند الفجر) https://news.example/wp-content/uploads/2024/05/olive-2-1024x683.jpg (موسم **القطاف**) https://news.example/wp-content/uploads/2024/05/olive-3-683x1024.jpg https://news.example/wp-content/uploads/2024/05/olive-4-1024x683.jpg (زيت الموسم الجديد) | صور: قسم التصوير"_s,
               u"p: ومن أرشيف المهرجان في العام الماضي:"_s,
               u"figure: https://news.example/wp-content/uploads/2023/05/festival-1-1024x768.jpg (حفل الافتتاح) https://news.example/wp-content/uploads/2023/05/festival-2-1024x768.jpg (المزارعون في السوق) https://news.example/wp-content/uploads/2023/05/festival-3-1024x768.jpg (تذوق الزيت) | "_s,
           };
    // A YouTube player (opened as its page), a bare address (a link), an
    // embed the site could not fetch, audio and video with sources, a map.
    QTest::newRow("embeds")
        << u"embeds.html"_s
        << QStringList{
               u"p: شاهد المؤتمر الصحفي كاملًا:"_s,
               u"embed: video https://www.youtube.com/watch?v=Q8TXgCzxEnw | المؤتمر الصحفي لوزير المالية"_s,
               u"p: وفي التسجيل التالي تفاصيل أكثر عن الخطة:"_s,
               u"p: [https://www.youtube.com/watch?v=J---aiyznGQ](https://www.youtube.com/watch?v=J---aiyznGQ)"_s,
               u"embed: video https://vimeo.com/76979871"_s,
               u"embed: audio https://news.example/wp-content/uploads/2024/05/interview.mp3 | مقابلة إذاعية مع الوزير"_s,
               u"embed: audio https://news.example/wp-content/uploads/2024/05/podcast.mp3?_=1"_s,
               u"embed: video https://news.example/wp-content/uploads/2024/05/clip.mp4?_=1"_s,
               u"p: موقع المؤتمر على الخريطة:"_s,
               u"embed: frame https://www.google.com/maps/embed?pb=!1m18!1m12"_s,
               u"quote[ p: بدء العمل بالميزانية الجديدة اعتبارًا من اليوم. / p: — وزارة المالية (@ministry) [May 5, 2024](https://twitter.com/ministry/status/1787000000000000000) ]"_s,
           };
    // Twelve and more items, nested mixed lists, reversed, start, type, value.
    QTest::newRow("lists")
        << u"lists.html"_s
        << QStringList{
               u"p: خطوات التسجيل في ماراثون المدينة:"_s,
               u"ol: 1. افتح صفحة التسجيل على موقع الاتحاد; 2. أنشئ حسابًا جديدًا أو سجّل الدخول; 3. اختر السباق:;   ◦ الماراثون الكامل;   ◦ نصف الماراثون;   ◦ سباق **10 كم** العائلي; 4. أدخل بياناتك الشخصية; 5. ارفع صورة الهوية; 6. أرفق الشهادة الطبية:;   a. فحص القلب;   b. فحص الضغط; 7. اختر مقاس القميص; 8. ادفع رسوم التسجيل; 9. احتفظ برقم التأكيد; 10. استلم رقم المتسابق من مقر الاتحاد; 11. احضر جلسة الإحماء; 12. انطلق صباح السبت; 13. استلم [الميدالية](https://marathon.example/medals)"_s,
               u"p: العد التنازلي للانطلاق:"_s,
               u"ol: 3. ثلاثة; 2. اثنان; 1. واحد"_s,
               u"p: أفضل عشرة عدّائين، من المركز العاشر:"_s,
               u"ol: 10. سالم; 9. فهد; 8. ماجد"_s,
               u"ol: VII. الفصل السابع; VIII. الفصل الثامن; XII. الفصل الثاني عشر; XIII. الفصل الثالث عشر"_s,
               u"ul: • Running shoes;   ◦ Road;   ◦ Trail;     ▪ Waterproof; • Energy gels"_s,
           };
    // Every inline element, and two links side by side kept apart.
    QTest::newRow("inline")
        << u"inline.html"_s
        << QStringList{
               u"p: السعر del(120 ريالًا) ins(95 ريالًا) فقط، وdel(العرض منتهٍ) del(قديم)."_s,
               u"p: صيغة الماء Hsub(2)O وسرعة الضوء 3×10sup(8) م/ث."_s,
               u"p: قال الوزير «لن نرفع الأسعار هذا العام»، وكتبت الصحيفة “as expected”."_s,
               u"p: اضغط code(Ctrl)+code(S) لحفظ الملف، ثم شغّل code(npm install) لترى code(added 12 packages)."_s,
               u"p: أعلنت WHOsmall( (منظمة الصحة العالمية)) اليوم أن mark(الحالات تراجعت) بنسبة كبيرة. small(المصدر: تقرير أسبوعي)"_s,
               u"p: [PDF](https://news.example/wp-content/uploads/2024/05/report.pdf) [Download](https://news.example/wp-content/uploads/2024/05/report.pdf)"_s,
               u"p: **التقرير** _الكامل_ ins(متاح) الآن."_s,
               u"hr"_s,
               u"p: تحديث: 5 مايو"_s,
           };
    // Code keeps its lines and spaces.
    QTest::newRow("pre")
        << u"pre.html"_s
        << QStringList{
               u"p: مثال على إعداد الخادم الذي استخدمه الفريق:"_s,
               u"p: code(server {)⏎code(    listen 443 ssl http2;)⏎code(    server_name news.example www.news.example;  # the public names of the site, all of them, in one very long line)⏎code(    location / {)⏎code(        proxy_pass http://127.0.0.1:8080;)⏎code(    })⏎code(})"_s,
               u"p: سطر عربي في نص مُنسّق مسبقًا⏎	مع مسافة بادئة <b> لا تُقرأ وسمًا"_s,
           };
    // Arabic and English blocks side by side.
    QTest::newRow("mixed-direction")
        << u"mixed-direction.html"_s
        << QStringList{
               u"h2: Summary in English"_s,
               u"p: The ministry announced on Monday that the new budget will focus on **health** and education."_s,
               u"p: أعلنت الوزارة يوم الاثنين أن الميزانية الجديدة ستركّز على الصحة والتعليم."_s,
               u"p: 2024: عام استثنائي للاقتصاد الوطني"_s,
               u"p: iPhone 15 يصل إلى الأسواق المحلية الأسبوع المقبل"_s,
               u"p: نص في وسط السطر"_s,
               u"p: A centred English line"_s,
               u"p: فقرة عربية محاذاة إلى اليسار كما طلب الموقع"_s,
               u"quote[ p: Knowledge is power. / p: _Francis Bacon_ ]"_s,
               u"ul: • First point in English; • Second point"_s,
               u"p: فقرة عربية باتجاه صريح من اليسار"_s,
           };
    // Pictures from an unreachable address stay in the model with their caption.
    QTest::newRow("broken-picture")
        << u"broken-picture.html"_s
        << QStringList{
               u"p: الصورة أدناه من قاعة المؤتمر:"_s,
               u"figure: http://127.0.0.1:9/wp-content/uploads/2024/05/hall-1024x576.jpg | قاعة المؤتمرات الكبرى"_s,
               u"p: كما تُظهر الصورة أعلاه، كان الحضور كبيرًا."_s,
               u"figure: http://127.0.0.1:9/missing-logo.png | "_s,
           };
}

void TestArticleContent::fixtures()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    // The temporary QByteArray behind constData() lives until the end of this whole statement, so
    // the pointer is still good while fixture() reads it.
    const QStringList actual = describe(parse(fixture(file.toUtf8().constData())));
    // QCOMPARE on lists reports the first entry that differs. The full result is printed
    // beforehand, unquoted, so that a shifted or split block can be seen in its surroundings.
    if (actual != expected)
        qInfo().noquote() << actual.join(u'\n');
    QCOMPARE(actual, expected);
}

void TestArticleContent::directionAndAlignment_data()
{
    // Each expected entry is a direction and an alignment as layout() writes them. "start" means
    // that the site asked for no alignment.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("expected");
    // Each block by its first strong character, as with dir="auto".
    QTest::newRow("english and arabic paragraphs")
        << u"<p>The ministry said.</p><p>قالت الوزارة.</p>"_s << QStringList{u"ltr start"_s, u"rtl start"_s};
    // The first row of digits is skipped and the Arabic word decides; the quotation mark is
    // skipped and the Latin "i" decides. The third paragraph has no strong character at all,
    // Arabic digits not being strong letters, and falls back to right to left.
    QTest::newRow("numbers and symbols do not decide") << u"<p>2024: عام</p><p>«iPhone 15» يصل</p><p>١٢٣ - 45</p>"_s
                                                       << QStringList{u"rtl start"_s, u"ltr start"_s, u"rtl start"_s};
    // Style, class, the old align attribute and <center> lead to the same field. The alignment of
    // a <div> passes down to the paragraph inside it. A side named by the site stays that side:
    // "left" is not turned around for Arabic text.
    QTest::newRow("the site's text-align, in each of its forms")
        << u"<p style=\"color:red; text-align: center;\">وسط</p><p class=\"has-text-align-right\">Right</p><p align=\"left\">يسار</p><center>قديم</center><div style=\"text-align:justify\"><p>ضبط</p></div><p>عادي</p>"_s
        << QStringList{u"rtl center"_s, u"ltr right"_s,   u"rtl left"_s,
                       u"rtl center"_s, u"rtl justify"_s, u"rtl start"_s};
    // An explicit direction outranks the letters, also when it stands on an enclosing element.
    // dir="auto" hands the decision back to the text.
    QTest::newRow("an explicit dir wins")
        << u"<p dir=\"ltr\">عربي</p><div dir=\"rtl\"><p>English</p></div><p dir=\"auto\">English</p>"_s
        << QStringList{u"ltr start"_s, u"rtl start"_s, u"ltr start"_s};
    // In the table the first cell has only digits, so the search goes on to "Pos". A figure has no
    // text of its own and takes the direction of its caption.
    QTest::newRow("quotations, lists, tables and figures by their text")
        << u"<blockquote><p>Knowledge is power.</p></blockquote><ul><li>One</li></ul><table><tr><td>12</td><td>Pos</td></tr></table><figure><img src=\"https://a.example/x.jpg\"><figcaption>A caption</figcaption></figure><ol><li>أول</li></ol>"_s
        << QStringList{u"ltr start"_s, u"ltr start"_s, u"ltr start"_s, u"ltr start"_s, u"rtl start"_s};
    // Preformatted code is set left to right whatever its letters are; verse, though it keeps its
    // lines too, follows its text, as definitionsVerseAndInlineSizes() shows.
    QTest::newRow("code reads left to right") << u"<pre>سطر عربي</pre>"_s << QStringList{u"ltr start"_s};
}

void TestArticleContent::directionAndAlignment()
{
    QFETCH(QString, html);
    QTEST(layout(parse(html)), "expected");
}

void TestArticleContent::picturesKeepWhatTheViewNeeds()
{
    // A thumbnail linked to its file opens large as that file; one linked
    // to a page opens as itself. Description and declared size are kept
    // for the placeholder of a picture that cannot be loaded.
    const QList<Block> gallery = parse(fixture("classic-gallery.html"));
    // Checked before the list is indexed, as are the five pictures below: an index past the end
    // would stop the program instead of failing the test.
    QCOMPARE(gallery.size(), 3);
    const QList<Picture> &pictures = gallery[1].pictures;
    QCOMPARE(pictures.size(), 5);
    QCOMPARE(pictures[0].address, u"https://news.example/wp-content/uploads/2024/05/expo-1-150x150.jpg"_s);
    // The picture shown is the 150-pixel thumbnail, expo-1-150x150.jpg; the larger file comes from
    // the link around it.
    QCOMPARE(pictures[0].full, u"https://news.example/wp-content/uploads/2024/05/expo-1.jpg"_s);
    QCOMPARE(pictures[0].alt, u"الجناح الرئيسي"_s);
    QCOMPARE(pictures[0].width, 150);
    // The last thumbnail's link leads to a page, which is not a picture, so the full address falls
    // back to the picture's own.
    QCOMPARE(pictures[4].full, pictures[4].address);
    // The same block as the view gets it: a flag that calls for the grid and the pictures as a
    // list of maps.
    const QVariantMap shown = toVariant(gallery)[1].toMap();
    QVERIFY(shown.value(u"gallery"_s).toBool());
    QCOMPARE(shown.value(u"pictures"_s).toList().size(), 5);

    const QList<Block> broken = parse(fixture("broken-picture.html"));
    QCOMPARE(broken[1].pictures.size(), 1);
    QCOMPARE(broken[1].pictures[0].alt, u"قاعة المؤتمر ممتلئة بالحضور"_s);
    QCOMPARE(broken[1].pictures[0].width, 1024);
    QCOMPARE(broken[1].pictures[0].height, 576);
}

void TestArticleContent::deepNestingIsFlattened()
{
    // 200,000 levels, as a careless editor or a hostile page may send:
    // the text is kept, read as a paragraph. (Unbounded, gumbo took minutes
    // and the tree walk ran out of stack.)
    const auto nested = [](const QString &tag, int depth, const QString &text) {
        // The paragraphs before and after the nest show that the reading neither stops at it nor
        // loses what follows.
        QString html = u"<p>قبل</p>"_s;
        // One level takes the tag name twice plus five signs, the brackets and the slash: 9
        // characters for "em", 11 for "div". Reserving them avoids growing the string again and
        // again over 400,000 appends.
        html.reserve(depth * (2 * tag.size() + 5) + 64);
        for (int i = 0; i < depth; ++i)
            html += u'<' + tag + u'>';
        html += text;
        for (int i = 0; i < depth; ++i)
            html += u"</"_s + tag + u'>';
        return html + u"<p>بعد</p>"_s;
    };
    // About 1.8 million bytes, since 200,000 levels take 9 each. That is under the size limit, so
    // this case tests depth alone.
    Body body = parseBody(nested(u"em"_s, 200000, u"النص العميق"_s));
    // Italic is a flag on the run, not a count, so 200,000 nested <em> give a single pair of
    // underscores.
    QCOMPARE(describe(body.blocks), (QStringList{u"p: قبل"_s, u"p: _النص العميق_"_s, u"p: بعد"_s}));
    QVERIFY(!body.truncated);

    // Over the size limit as well: cut, with the line that says so.
    body = parseBody(nested(u"div"_s, 200000, u"النص العميق"_s));
    // The opening tags take 5 bytes each, about 1 million in all, so the text comes before the
    // cut. The cut falls among the closing tags, which bring the body to some 2.2 million. The
    // last paragraph lies beyond it, and so just the first two blocks are compared.
    QCOMPARE(describe(body.blocks).mid(0, 2), (QStringList{u"p: قبل"_s, u"p: النص العميق"_s}));
    QVERIFY(body.truncated);
    // The notice is a block like the others and stands last, where the reader runs out of text.
    QCOMPARE(body.blocks.constLast().type, Block::Notice);

    // Words at every level stay apart and in order.
    QString html;
    QStringList words;
    // The <div>s are never closed, so each word sits one level deeper than the one before it.
    for (int i = 0; i < 100; ++i) {
        words << u"كلمة%1"_s.arg(i);
        html += u"<div>"_s + words.constLast();
    }
    const QList<Block> blocks = parse(html);
    // Fewer blocks than words proves that levels below some depth were merged; otherwise this part
    // would not reach the flattening at all.
    QVERIFY(blocks.size() < 100);
    QStringList shown;
    for (const Block &block : blocks)
        shown << describe(block.runs);
    // Joining by spaces and splitting again ignores where the block borders fell. Had two merged
    // levels been run together without a space, their words would come back as one and the lists
    // would differ.
    QCOMPARE(shown.join(u' ').split(u' '), words);
}

void TestArticleContent::longBodyIsCut()
{
    QString html;
    int paragraphs = 0;
    // The limit is in UTF-8 bytes, and an Arabic letter takes two, so html.size() would count too
    // few. Measuring converts the whole text, hence a thousand paragraphs between measurements.
    // The extra 100,000 bytes put the cut well inside the text.
    while (html.toUtf8().size() <= kMaxBodyBytes + 100000)
        for (int i = 0; i < 1000; ++i)
            html += u"<p>الفقرة رقم %1 من المقال الطويل جدًا.</p>\n"_s.arg(++paragraphs);
    // parseBody() returns the same blocks as parse() together with the truncated flag.
    const Body body = parseBody(html);
    QVERIFY(body.truncated);
    QCOMPARE(body.blocks.constLast().type, Block::Notice);
    QCOMPARE(describe(body.blocks.constLast().runs), u"اقتُطع نص المقال هنا لطوله؛ تابع قراءته على الموقع."_s);
    // Whole paragraphs up to the cut, the last one perhaps short, none broken
    // into a stray character.
    const qsizetype kept = body.blocks.size() - 1;
    // The notice is left out of the count. The lower bound shows that a good part of the article
    // survived, and it keeps the two indexes below within the list.
    QVERIFY(kept > 1000 && kept < paragraphs);
    // Paragraphs are numbered from 1 and blocks from 0, and the last kept one may be cut short, so
    // the one before it is compared. With 5000 kept, that is index 4998, paragraph 4999.
    QCOMPARE(describe(body.blocks[kept - 2].runs), u"الفقرة رقم %1 من المقال الطويل جدًا."_s.arg(kept - 1));
    // A cut between the bytes of one letter would decode to the replacement character, so its
    // absence shows that the cut fell between letters.
    QVERIFY(!describe(body.blocks[kept - 1].runs).contains(QChar::ReplacementCharacter));

    // A body within the limit is whole.
    const Body whole = parseBody(html.left(html.indexOf(u"<p>الفقرة رقم 2000 "_s)));
    QVERIFY(!whole.truncated);
    // The text ends just before paragraph 2000, which leaves numbers 1 to 1999 and no block for a
    // notice.
    QCOMPARE(whole.blocks.size(), 1999);
}

void TestArticleContent::longWordsCanWrap()
{
    // Letters in a row without a place to wrap: every one of them shown, with
    // a break opportunity at most every kMaxWordLength letters, also where
    // the word runs on through bold and into a link; words of ordinary length
    // and code (which does not wrap) stay as written.
    const QString huge(200000, u'ك');
    // The last word is exactly as long as the limit, the longest that must stay unbroken. A break
    // inserted one letter early would change the string and fail below.
    const QString ordinary = u"كلمات عادية لا تطول %1"_s.arg(QString(kMaxWordLength, u'م'));
    const QString code(3 * kMaxWordLength, u'x');
    // In the second paragraph each of the three pieces is one letter under the limit, but they
    // touch, so the reader sees one word of three times that length. A count that began anew at
    // each run would find nothing to break.
    const QList<Block> blocks
        = parse(u"<p>%1</p><p>%2<b>%2</b><a href=\"https://a.example/\">%2</a></p><p>%3</p><pre>%4</pre>"_s.arg(
            huge, QString(kMaxWordLength - 1, u'ب'), ordinary, code));
    QCOMPARE(blocks.size(), 4);
    // The count carries on from run to run, as the word does on screen. U+200B, the zero-width
    // space, is a place to wrap that isSpace() does not report, so it is tested by itself.
    const auto longestWord = [](const Block &block) {
        qsizetype longest = 0, current = 0;
        for (const Run &run : block.runs)
            for (QChar c : run.text) {
                current = c.isSpace() || c == QChar(0x200B) ? 0 : current + 1;
                longest = std::max(longest, current);
            }
        return longest;
    };
    // Equality, not an upper bound: a break that came too early everywhere would leave a shorter
    // longest word and fail as well.
    QCOMPARE(longestWord(blocks[0]), qsizetype(kMaxWordLength));
    QCOMPARE(longestWord(blocks[1]), qsizetype(kMaxWordLength));
    QCOMPARE(describe(blocks[2].runs), ordinary);
    // Three times the limit in one run and not a sign added, since a hidden character in code
    // would go along when it is copied.
    QCOMPARE(blocks[3].runs.constFirst().text, code);
    // Read out, and in links, as the site wrote them.
    const QVariantList shown = toVariant(blocks);
    // The break signs are for the drawn text alone. The plain text has to equal the input exactly,
    // or a screen reader and a search would meet characters the site did not write.
    QCOMPARE(shown[0].toMap().value(u"plain"_s).toString(), huge);
    QCOMPARE(shown[1].toMap().value(u"links"_s).toList().constFirst().toMap().value(u"text"_s).toString(),
             QString(kMaxWordLength - 1, u'ب'));
}

void TestArticleContent::mailLinks_data()
{
    // The address as it stands in the article, before the HTML escaping that mailLinks() adds.
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("opened"); // empty: neither offered nor opened

    QTest::newRow("address alone") << u"mailto:desk@news.example"_s << u"mailto:desk@news.example"_s;
    // The percent escapes pass through as they are: the encoded line feed in the body stays %0A
    // and is not turned into a real one.
    QTest::newRow("subject and text kept") << u"mailto:desk@news.example?subject=%D8%AE%D8%A8%D8%B1&body=line%0Atwo"_s
                                           << u"mailto:desk@news.example?subject=%D8%AE%D8%A8%D8%B1&body=line%0Atwo"_s;
    // Only subject and body survive from the query. A field such as attach could make a mail
    // program add a local file to the message, so it is removed while the rest of the link still
    // works.
    QTest::newRow("an attachment is dropped")
        << u"mailto:desk@news.example?attach=/home/reader/.ssh/id_rsa&subject=hi"_s
        << u"mailto:desk@news.example?subject=hi"_s;
    QTest::newRow("copies are dropped") << u"mailto:desk@news.example?cc=a@evil.example&bcc=b@evil.example&body=x"_s
                                        << u"mailto:desk@news.example?body=x"_s;
    QTest::newRow("other recipients and headers are dropped")
        << u"mailto:desk@news.example?to=evil@evil.example&In-Reply-To=%3C1@x%3E&X-Mailer=y&attachment=file:///etc/passwd"_s
        << u"mailto:desk@news.example"_s;
    // The result has subject before body whatever the order in the link. Of two fields with the
    // same name the first counts, so s1 and b1 remain and s2 and b2 go.
    QTest::newRow("field names in any case, the first of each")
        << u"mailto:desk@news.example?Body=b1&SUBJECT=s1&subject=s2&body=b2"_s
        << u"mailto:desk@news.example?subject=s1&body=b1"_s;
    // In the body the plus is written as %2B, because some programs read a bare plus in a query as
    // a space. In the address it is an ordinary letter and stays.
    QTest::newRow("a plus stays a plus, a fragment goes")
        << u"mailto:desk+tips@news.example?body=1+1#x"_s << u"mailto:desk+tips@news.example?body=1%2B1"_s;
    // The scheme comes out in lower case, and a comma separates recipients, each of which has to
    // be an address.
    QTest::newRow("two recipients") << u"MAILTO:a@news.example,b@news.example"_s
                                    << u"mailto:a@news.example,b@news.example"_s;
    QTest::newRow("no address") << u"mailto:"_s << u""_s;
    // A recipient given in the query does not count, since that field is dropped; without one
    // before the question mark there is nobody to write to.
    QTest::newRow("only a query") << u"mailto:?to=desk@news.example&subject=x"_s << u""_s;
    QTest::newRow("not an address") << u"mailto:desk"_s << u""_s;
    QTest::newRow("two at-signs") << u"mailto:a@b@news.example"_s << u""_s;
    QTest::newRow("an empty label") << u"mailto:a@news..example"_s << u""_s;
    // %0D%0A is a line end, after which a mail program could take the rest for a header of its
    // own. The whole link is refused, not shortened to the part before it.
    QTest::newRow("a header hidden in the address") << u"mailto:a@news.example%0D%0ABcc:evil@evil.example"_s << u""_s;
    QTest::newRow("a name in brackets") << u"mailto:%3Ca@news.example%3E"_s << u""_s;
    // %E2%80%AE is the UTF-8 form of U+202E, which reverses the letters after it on screen, so the
    // address shown would not be the address used.
    QTest::newRow("a direction mark in the address") << u"mailto:a@news%E2%80%AE.example"_s << u""_s;
}

void TestArticleContent::mailLinks()
{
    QFETCH(QString, href);
    QFETCH(QString, opened);
    QStringList launched;
    // The launcher is one shared object, so this opener takes the place of the system's: the
    // address is recorded and no mail program starts. Returning true reports success to open().
    UrlLauncher::instance()->setOpener([&launched](const QUrl &url) {
        launched << QString::fromLatin1(url.toEncoded());
        return true;
    });
    // A failing QCOMPARE returns from the function at once, so the reset must not wait for the
    // last line. Without it the shared launcher would keep an opener that refers to the local list
    // after it is gone.
    auto restore = qScopeGuard([] { UrlLauncher::instance()->setOpener({}); });

    // The link the body offers, then what a tap on it hands to the mail client.
    QString html = u"<p><a href=\"%1\">راسلنا</a></p>"_s;
    // Escaping lets ampersands and quotes stand in the attribute; the parser undoes it and sees
    // the row's address as written.
    const QList<Block> blocks = parse(html.replace(u"%1"_s, href.toHtmlEscaped()));
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.first().runs.size(), 1);
    const Run link = blocks.first().runs.first();
    // Also true in the rows that are refused: the words remain marked as a link and only the
    // address is missing.
    QVERIFY(link.link);
    // Compares just whether there is an address. What it is turned into is checked through the
    // opener below.
    QCOMPARE(link.href.isEmpty(), opened.isEmpty());
    // The launcher gets the raw address from the row, not the cleaned one in link.href. It has to
    // drop the fields or refuse the link by itself, even if the parser let something through.
    QCOMPARE(UrlLauncher::instance()->open(href), !opened.isEmpty());
    // In a refused row the opener must not have been called at all; in the others it is called
    // exactly once.
    QCOMPARE(launched, opened.isEmpty() ? QStringList() : QStringList{opened});
}

void TestArticleContent::addressesReadAgainstTheSite_data()
{
    // The same fixtures serve picturesOfferTheirSizes() and embedsTellThemselvesApart(), which
    // address these blocks by index, so a block added to a fixture shifts the numbers there.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // "/…" and "//…" pictures, sources, links and players are the site's own.
    QTest::newRow("pictures")
        << u"pictures.html"_s
        << QStringList{
               u"p: صورة صغيرة تبقى بحجمها:"_s,
               u"figure: https://news.example/wp-content/uploads/2024/05/x-300x200.jpg | "_s,
               u"figure: https://news.example/wp-content/uploads/2024/05/port-1024x683.jpg | Photo: Reuters"_s,
               u"figure: https://news.example/wp-content/uploads/2024/05/expo-6-150x150.jpg https://news.example/wp-content/uploads/2024/05/expo-7-150x150.jpg | "_s,
               u"p: صورة تُحمَّل متأخرة، بعناوين من الموقع نفسه:"_s,
               u"figure: https://news.example/wp-content/uploads/2024/05/lazy-1024x683.jpg | "_s,
               u"p: اقرأ [من نحن](https://news.example/about/) و[راسلنا](https://news.example/contact/)."_s,
           };
    QTest::newRow("embeds")
        << u"embed-titles.html"_s
        << QStringList{
               u"p: مقابلتان مع الوزير:"_s,
               u"embed: video https://www.youtube.com/watch?v=Q8TXgCzxEnw | This is a video block caption."_s,
               u"embed: video https://www.youtube.com/watch?v=J---aiyznGQ | تعليق عربي على المقابلة"_s,
               u"embed: video https://news.example/wp-content/uploads/2024/05/clip.mp4"_s,
           };
}

void TestArticleContent::addressesReadAgainstTheSite()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    const QStringList actual = describe(parse(fixture(file.toUtf8().constData()), QUrl(u"https://news.example"_s)));
    if (actual != expected)
        qInfo().noquote() << actual.join(u'\n');
    QCOMPARE(actual, expected);

    // Without the site's address they cannot be read: the lazy picture and
    // the links' targets are left out, never guessed.
    const QStringList alone = describe(parse(fixture(file.toUtf8().constData())));
    // The lazy picture's file name must not appear anywhere, and "](/" is how describe() would
    // print a link whose relative address had slipped through.
    QVERIFY(!alone.join(u'\n').contains(u"lazy-"_s));
    QVERIFY(!alone.join(u'\n').contains(u"](/"_s));
}

void TestArticleContent::picturesOfferTheirSizes()
{
    const QList<Block> blocks = parse(fixture("pictures.html"), QUrl(u"https://news.example"_s));
    // The indexes used below depend on this count: 1 is the small picture, 2 the one in several
    // sizes, 3 the gallery and 5 the late-loaded one.
    QCOMPARE(blocks.size(), 7);
    // Declared size kept for the view, which shows it no wider than that.
    QCOMPARE(blocks[1].pictures[0].width, 300);
    QCOMPARE(blocks[1].pictures[0].height, 200);
    // Every size offered, in the site's order.
    const QList<PictureSource> &port = blocks[2].pictures[0].sources;
    QCOMPARE(port.size(), 4);
    // The fields are address, width and density. A source offered by width has density 0; one
    // offered by density has width 0, as in pictureOrder().
    QCOMPARE(port[1], (PictureSource{u"https://news.example/wp-content/uploads/2024/05/port-300x200.jpg"_s, 300, 0}));
    // The largest source, 1536 pixels wide, though the picture's own address names the 1024 one.
    QCOMPARE(blocks[2].pictures[0].full, u"https://news.example/wp-content/uploads/2024/05/port-1536x1024.jpg"_s);
    // A gallery's thumbnails open in the viewer as their largest form, or
    // the original file a gallery plugin names, not the 150-px thumbnail.
    const QList<Picture> &gallery = blocks[3].pictures;
    QCOMPARE(gallery[0].full, u"https://news.example/wp-content/uploads/2024/05/expo-6.jpg"_s);
    QCOMPARE(gallery[1].full, u"https://news.example/wp-content/uploads/2024/05/expo-7.jpg"_s);
    const QVariantList shown = toVariant(blocks)[3].toMap().value(u"pictures"_s).toList();
    // Checked again after the conversion, since the viewer works from these maps and not from the
    // Picture.
    QCOMPARE(shown[0].toMap().value(u"full"_s).toString(), gallery[0].full);
    QCOMPARE(shown[0].toMap().value(u"sources"_s).toList().size(), 4);
    // A late-loaded picture's sources, "//" and "/" alike.
    QCOMPARE(blocks[5].pictures[0].sources.size(), 2);
    QCOMPARE(blocks[5].pictures[0].sources[1].address,
             u"https://news.example/wp-content/uploads/2024/05/lazy-768x512.jpg"_s);
    // A Latin caption under an Arabic body keeps its own direction.
    QCOMPARE(toVariant(blocks)[2].toMap().value(u"captionRtl"_s).toBool(), false);
}

void TestArticleContent::pictureOrder_data()
{
    // Width times ratio is the number of pixels wanted. First come the sources at least that wide,
    // smallest first, then the narrower ones, largest first, so that a failed download moves on to
    // the next best.
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QStringList>("expected"); // by the sizes in their names
    QTest::newRow("a column of 828") << 828.0 << 1.0 << QStringList{u"1024"_s, u"1536"_s, u"768"_s, u"300"_s};
    // 828 at ratio 2 asks for 1656 pixels, more than the largest source has, so the order is
    // simply from large to small.
    QTest::newRow("the same on a screen of ratio 2")
        << 828.0 << 2.0 << QStringList{u"1536"_s, u"1024"_s, u"768"_s, u"300"_s};
    QTest::newRow("a small cell") << 280.0 << 1.0 << QStringList{u"300"_s, u"768"_s, u"1024"_s, u"1536"_s};
    // A source that is exactly wide enough counts as wide enough: 768 comes first, not 1024.
    QTest::newRow("exactly one source's width")
        << 768.0 << 1.0 << QStringList{u"768"_s, u"1024"_s, u"1536"_s, u"300"_s};
}

void TestArticleContent::pictureOrder()
{
    QFETCH(qreal, width);
    QFETCH(qreal, ratio);
    QFETCH(QStringList, expected);
    // Copied out of the list, which is a temporary and gone after this line.
    const Picture picture = parse(fixture("pictures.html"))[2].pictures[0];
    QStringList sizes;
    // The namespace has to be named: inside the class, pictureOrder alone would find this test
    // slot. The pattern takes the width from the end of the file name, "-1024x683.jpg" giving
    // 1024.
    for (const QString &address : ArticleContent::pictureOrder(picture, width, ratio))
        sizes << QRegularExpression(u"-(\\d+)x\\d+\\.jpg$"_s).match(address).captured(1);
    QCOMPARE(sizes, expected);

    // Densities ("2x") count against the declared width; with no sources
    // the picture's own address is all there is.
    Picture dense;
    dense.address = u"https://news.example/a.jpg"_s;
    dense.width = 400;
    // The 2x source is listed first on purpose, so that choosing 1x at ratio 1 cannot come from
    // keeping the list's order.
    dense.sources = {{u"https://news.example/a-2x.jpg"_s, 0, 2}, {u"https://news.example/a-1x.jpg"_s, 0, 1}};
    // With a declared width of 400 the sources are worth 800 and 400 pixels. Ratio 1 asks for 400
    // and the 1x is enough; ratio 2 asks for 800 and only the 2x will do.
    QCOMPARE(ArticleContent::pictureOrder(dense, 400, ratio).constFirst(),
             ratio > 1 ? u"https://news.example/a-2x.jpg"_s : u"https://news.example/a-1x.jpg"_s);
    dense.sources.clear();
    QCOMPARE(ArticleContent::pictureOrder(dense, width, ratio), QStringList{dense.address});
}

void TestArticleContent::embedsTellThemselvesApart()
{
    const QList<Block> blocks = parse(fixture("embed-titles.html"), QUrl(u"https://news.example"_s));
    const QVariantList shown = toVariant(blocks);
    // The heading is the word for the kind, a dash and the player's title, so two videos in one
    // article can be told apart before they are opened.
    QCOMPARE(shown[1].toMap().value(u"heading"_s).toString(), u"فيديو — Interview"_s);
    QCOMPARE(shown[1].toMap().value(u"host"_s).toString(), u"youtube.com"_s);
    QCOMPARE(shown[2].toMap().value(u"heading"_s).toString(), u"فيديو — المقابلة الثانية"_s);
    // This one has no title, so the heading is the kind alone, with no dash left hanging.
    QCOMPARE(shown[3].toMap().value(u"heading"_s).toString(), u"فيديو"_s);
    // Each caption in its own direction.
    QCOMPARE(shown[1].toMap().value(u"captionRtl"_s).toBool(), false);
    QCOMPARE(shown[2].toMap().value(u"captionRtl"_s).toBool(), true);
}

void TestArticleContent::definitionsVerseAndInlineSizes()
{
    const QList<Block> blocks = parse(fixture("small-things.html"));
    // Terms and definitions have no block type of their own: a term is a bold paragraph and its
    // definition a plain one. The seventh block is left out here because its markup is examined
    // below.
    QCOMPARE(describe(blocks).mid(0, 6),
             (QStringList{u"h3: مصطلحات"_s, u"p: **التضخم**"_s, u"p: ارتفاع عام في **الأسعار** خلال مدة زمنية."_s,
                          u"p: **Inflation**"_s, u"p: A general rise in prices."_s,
                          u"p: يا ليلُ الصبُّ متى غدُه⏎أقيامُ الساعةِ موعدُه"_s}));
    const QVariantList shown = toVariant(blocks);
    // A term at the start edge, its definition one step in.
    QCOMPARE(shown[1].toMap().value(u"indent"_s).toInt(), 0);
    // The step is a number for the view to apply, so it falls on the side where the block's
    // direction starts: the right for Arabic, the left for the English definition.
    QCOMPARE(shown[2].toMap().value(u"indent"_s).toInt(), 1);
    QCOMPARE(shown[4].toMap().value(u"indent"_s).toInt(), 1);
    QCOMPARE(shown[4].toMap().value(u"rtl"_s).toBool(), false);
    // A verse keeps its lines in the body's face, right to left; it is not code.
    QCOMPARE(shown[5].toMap().value(u"preformatted"_s).toBool(), false);
    // Verse has a flag apart from preformatted, so the view can keep the lines without taking the
    // monospace face.
    QCOMPARE(shown[5].toMap().value(u"verse"_s).toBool(), true);
    QCOMPARE(shown[5].toMap().value(u"rtl"_s).toBool(), true);
    // Inline code a step down, so that it stands as tall as the text around
    // it; big text a step up.
    const QString inline_ = shown[6].toMap().value(u"text"_s).toString();
    // Looks for the piece within the paragraph's markup, so other words there may change. On
    // failure the whole markup is printed.
    QVERIFY2(inline_.contains(u"<span style=\"font-family:'monospace'\"><small>Ctrl</small></span>"_s),
             qPrintable(inline_));
    QVERIFY2(inline_.contains(u"<big>نص أكبر</big>"_s), qPrintable(inline_));
}

void TestArticleContent::textForScreenReaders()
{
    // What a screen reader is given for each block: its text, without markup.
    const QVariantList shown = toVariant(
        parse(fixture("table.html") + fixture("lists.html") + fixture("small-things.html") + fixture("pictures.html")));
    // Gathers the plain text from wherever a block may hold it. A key that a block lacks gives an
    // empty string or list, so one loop serves the different types without asking for the type.
    QStringList plain;
    for (const QVariant &v : shown) {
        const QVariantMap block = v.toMap();
        plain << block.value(u"plain"_s).toString() << block.value(u"captionPlain"_s).toString();
        for (const QVariant &item : block.value(u"items"_s).toList())
            plain << item.toMap().value(u"plain"_s).toString();
        for (const QVariant &row : block.value(u"rows"_s).toList())
            for (const QVariant &cell : row.toMap().value(u"cells"_s).toList())
                plain << cell.toMap().value(u"plain"_s).toString();
    }
    // One entry to a line, so a search with a newline on both sides finds an entry that is exactly
    // this text.
    const QString all = plain.join(u'\n');
    QVERIFY(all.contains(u"أعلنت وزارة الطاقة أسعار المحروقات الجديدة التي تسري من منتصف الليل:"_s));
    QVERIFY(all.contains(u"جدول: أسعار الوقود لشهر يوليو"_s));
    QVERIFY(all.contains(u"\nAl Hilal Football Club\n"_s));
    // The item holds a link, yet neither its address nor the item's number is read out as part of
    // the text.
    QVERIFY(all.contains(u"\nاستلم الميدالية\n"_s));
    // The line break within the verse is a newline in the plain text, so the two lines are not run
    // together.
    QVERIFY(all.contains(u"يا ليلُ الصبُّ متى غدُه\nأقيامُ الساعةِ موعدُه"_s));
    QVERIFY(all.contains(u"Photo: Reuters"_s));
    // This works because the fixtures chosen have no angle bracket in their own text. The one for
    // preformatted text does, and adding it would fail here without any markup having leaked.
    QVERIFY(!all.contains(u'<'));
}

// Starts a QCoreApplication without a window system, so the tests also run where there is no
// display. The include below it brings in the generated code for Q_OBJECT, which a class defined
// in a .cpp file needs.
QTEST_GUILESS_MAIN(TestArticleContent)
#include "tst_article_content.moc"
