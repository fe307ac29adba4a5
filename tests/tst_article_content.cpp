// The article body's conversion from the site's HTML to native blocks: what
// text, formatting, links and pictures the reader is shown, and what of the
// site's markup never reaches a text element.

#include "widgets/article_content.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ArticleContent;

namespace {

// Runs as a short readable line: **bold**, _italic_, [text](address) for a
// link ([text]() when it is not offered), ⏎ for a line break.
QString describe(const QList<Run> &runs)
{
    QString out;
    for (const Run &run : runs) {
        if (run.lineBreak) {
            out += u'⏎';
            continue;
        }
        QString text = run.text;
        if (run.italic)
            text = u'_' + text + u'_';
        if (run.bold)
            text = u"**"_s + text + u"**"_s;
        if (run.link)
            text = u'[' + text + u"]("_s + run.href + u')';
        out += text;
    }
    return out;
}

QStringList describe(const QList<Block> &blocks)
{
    QStringList lines;
    for (const Block &block : blocks) {
        switch (block.type) {
        case Block::Paragraph:
            lines << u"p: "_s + describe(block.runs);
            break;
        case Block::Heading:
            lines << u"h%1: "_s.arg(block.level) + describe(block.runs);
            break;
        case Block::Quote:
            lines << u"quote[ "_s + describe(block.children).join(u" / "_s) + u" ]"_s;
            break;
        case Block::Figure:
            lines << u"figure: "_s + block.images.join(u' ') + u" | "_s + describe(block.caption);
            break;
        case Block::List: {
            QStringList items;
            for (const ListItem &item : block.items)
                items << QString(item.depth * 2, u' ') + item.marker + u' ' + describe(item.runs);
            lines << (block.ordered ? u"ol: "_s : u"ul: "_s) + items.join(u"; "_s);
            break;
        }
        }
    }
    return lines;
}

} // namespace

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
};

void TestArticleContent::blocks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << u""_s << QStringList{};
    QTest::newRow("only spaces and empty paragraphs")
        << u"  \n <p>&nbsp;</p><p> </p><br>"_s << QStringList{};
    QTest::newRow("arabic text with nested inline markup")
        << u"<p>أعلنت   الوزارة\n<strong>خطة <em>جديدة</em></strong> اليوم<br>ضمن <a href=\"https://news.example/x?a=1&amp;b=2\">برنامج <b>وطني</b></a>.</p>"_s
        << QStringList{u"p: أعلنت الوزارة **خطة ****_جديدة_** اليوم⏎ضمن [برنامج ](https://news.example/x?a=1&b=2)[**وطني**](https://news.example/x?a=1&b=2)."_s};
    QTest::newRow("link inside a heading")
        << u"<h2>عنوان <a href=\"https://news.example/t\">مع رابط</a></h2><h3>فرعي</h3><p>نص</p>"_s
        << QStringList{u"h2: عنوان [مع رابط](https://news.example/t)"_s, u"h3: فرعي"_s, u"p: نص"_s};
    QTest::newRow("quotation")
        << u"<p>قبل</p><blockquote class=\"wp-block-quote\"><p>«الاقتصاد أولًا»</p><cite>الوزير</cite></blockquote><p>بعد</p>"_s
        << QStringList{u"p: قبل"_s, u"quote[ p: «الاقتصاد أولًا» / p: _الوزير_ ]"_s, u"p: بعد"_s};
    QTest::newRow("quotation inside a quotation reads as its paragraphs")
        << u"<blockquote>أ<blockquote>ب</blockquote></blockquote>"_s << QStringList{u"quote[ p: أ / p: ب ]"_s};
    QTest::newRow("figure with picture and caption")
        << u"<figure class=\"wp-block-image\"><img src=\"https://news.example/a.jpg\" alt=\"\"><figcaption>صورة <em>المؤتمر</em></figcaption></figure>"_s
        << QStringList{u"figure: https://news.example/a.jpg | صورة _المؤتمر_"_s};
    QTest::newRow("gallery gathers its pictures")
        << u"<figure class=\"wp-block-gallery\"><figure><img src=\"http://a.example/1.png\"></figure><figure><img src=\"http://a.example/2.png\"></figure></figure>"_s
        << QStringList{u"figure: http://a.example/1.png http://a.example/2.png | "_s};
    QTest::newRow("picture inside running text splits it")
        << u"<p>قبل <img src=\"https://a.example/p.jpg\"> بعد</p>"_s
        << QStringList{u"p: قبل"_s, u"figure: https://a.example/p.jpg | "_s, u"p: بعد"_s};
    QTest::newRow("pictures that may not be requested are left out")
        << u"<p>نص<img src=\"file:///etc/passwd\"><img src=\"/wp-content/a.jpg\"><img src=\"data:image/png;base64,AAAA\"><img src=\"javascript:alert(1)\"><img></p><figure><img src=\"ftp://a.example/x.jpg\"></figure>"_s
        << QStringList{u"p: نص"_s};
    QTest::newRow("script, style, frame, object and form never show")
        << u"<p>أ</p><script>alert('x')</script><style>p{color:red}</style><iframe src=\"https://evil.example\">إطار</iframe><object data=\"x.swf\">كائن</object><form action=\"/x\"><input value=\"قيمة\">نص النموذج<button>زر</button></form><noscript>بديل</noscript><p>ب<script>document.write('ج')</script></p>"_s
        << QStringList{u"p: أ"_s, u"p: ب"_s};
    QTest::newRow("only http, https and mailto links are offered")
        << u"<p><a href=\"javascript:alert(1)\">اضغط</a> <a href=\"file:///etc/passwd\">ملف</a> <a href=\"kivora-app://x\">تطبيق</a> <a href=\"/relative\">نسبي</a> <a href=\"mailto:desk@news.example\">راسلنا</a> <a href=\"HTTPS://NEWS.example/\">موقع</a></p>"_s
        << QStringList{u"p: [اضغط]() [ملف]() [تطبيق]() [نسبي]() [راسلنا](mailto:desk@news.example) [موقع](HTTPS://NEWS.example/)"_s};
    QTest::newRow("lists, nested and numbered from their start")
        << u"<ul><li>أول</li><li>ثانٍ<ul><li>فرعي <b>مهم</b></li></ul></li><li> </li></ul><ol start=\"3\"><li><p>ج</p><p>د</p></li><li>هـ</li></ol>"_s
        << QStringList{u"ul: • أول; • ثانٍ;   ◦ فرعي **مهم**"_s, u"ol: 3. ج⏎د; 4. هـ"_s};
    QTest::newRow("other block elements are plain paragraphs")
        << u"<div>قسم</div><section><p>فقرة</p></section><table><tr><td>خلية ١</td><td>خلية ٢</td></tr></table><hr><pre>سطر\n  ثانٍ</pre>"_s
        << QStringList{u"p: قسم"_s, u"p: فقرة"_s, u"p: خلية ١"_s, u"p: خلية ٢"_s, u"p: سطر⏎  ثانٍ"_s};
    QTest::newRow("malformed markup is read as far as it goes")
        << u"<p>غير <b>مغلق<p>فقرة</i> أخرى</div>"_s
        << QStringList{u"p: غير **مغلق**"_s, u"p: **فقرة أخرى**"_s};
    QTest::newRow("entities and markup-like text stay text")
        << u"<p>&lt;b&gt;ليس عريضًا&lt;/b&gt; &amp; &quot;نص&quot;</p>"_s
        << QStringList{u"p: <b>ليس عريضًا</b> & \"نص\""_s};
}

void TestArticleContent::blocks()
{
    QFETCH(QString, html);
    QTEST(describe(parse(html)), "expected");
}

void TestArticleContent::markupIsOurs_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("markup");

    QTest::newRow("text that looks like markup is escaped")
        << u"<p>&lt;img src=x onerror=alert(1)&gt; &amp;</p>"_s << u"&lt;img src=x onerror=alert(1)&gt; &amp;"_s;
    QTest::newRow("bold, italic and line break")
        << u"<p><strong>أ</strong><em>ب</em><br>ج</p>"_s << u"<b>أ</b><i>ب</i><br/>ج"_s;
    QTest::newRow("link in the link colour, without underline, address escaped")
        << u"<h2><a href=\"https://news.example/?q=1&amp;r=2\">رابط</a></h2>"_s
        << u"<a href=\"https://news.example/?q=1&amp;r=2\" style=\"color:#1d4ed8;text-decoration:none\">رابط</a>"_s;
    QTest::newRow("an address that would break out of the attribute is not offered")
        << u"<p><a href='https://news.example/\"onmouseover=\"x'>رابط</a></p>"_s
        << u"<span style=\"color:#1d4ed8\">رابط</span>"_s;
    QTest::newRow("attributes and styles of the site are not carried over")
        << u"<p style=\"font-size:90px\" onclick=\"x()\"><span style=\"color:red\" class=\"big\">نص</span></p>"_s << u"نص"_s;
}

void TestArticleContent::markupIsOurs()
{
    QFETCH(QString, html);
    const QVariantList blocks = toVariant(parse(html));
    QCOMPARE(blocks.size(), 1);
    QTEST(blocks.first().toMap().value(u"text"_s).toString(), "markup");
}

void TestArticleContent::pictureAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << u"https://news.example/a.jpg"_s << true;
    QTest::newRow("http") << u"http://127.0.0.1:8642/wp-content/a.png"_s << true;
    QTest::newRow("file") << u"file:///home/user/a.png"_s << false;
    QTest::newRow("qrc") << u"qrc:/Kivora/x.png"_s << false;
    QTest::newRow("data") << u"data:image/png;base64,AAAA"_s << false;
    QTest::newRow("relative") << u"/wp-content/a.jpg"_s << false;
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
    const QVariantList blocks =
        toVariant(parse(u"<p>أ</p><h2>ب</h2><p>ج</p><blockquote><p>د</p><p>هـ</p></blockquote><h4>و</h4>"_s));
    QList<qreal> gaps;
    for (const QVariant &block : blocks)
        gaps << block.toMap().value(u"gapBefore"_s).toReal();
    QCOMPARE(gaps, (QList<qreal>{0, 18, 16.5, 16.5, 22}));
    const QVariantList quoted = blocks[3].toMap().value(u"blocks"_s).toList();
    QCOMPARE(quoted.size(), 2);
    QCOMPARE(quoted[0].toMap().value(u"gapBefore"_s).toReal(), 0);
    QCOMPARE(quoted[1].toMap().value(u"gapBefore"_s).toReal(), 16.5);
}

QTEST_GUILESS_MAIN(TestArticleContent)
#include "tst_article_content.moc"
