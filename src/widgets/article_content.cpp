#include "widgets/article_content.h"

#include "utils/picture_address.h"
#include "widgets/article_content_converter.h"
#include "widgets/article_content_input.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPromise>
#include <QThreadPool>
#include <gumbo.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace ArticleContent {

Body parseBody(const QString &html)
{
    Body body;
    if (html.trimmed().isEmpty())
        return body;
    const QByteArray utf8 = detail::boundedInput(html, &body.truncated);
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    if (output) {
        body.blocks = detail::Converter().run(output->root);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    if (body.truncated) {
        Block notice;
        notice.type = Block::Notice;
        Run run;
        run.text = u"اقتُطع نص المقال هنا لطوله؛ تابع قراءته على الموقع."_s;
        notice.runs = {run};
        notice.marginTop = notice.marginBottom = kBaseSize;
        body.blocks.append(notice);
    }
    return body;
}

QList<Block> parse(const QString &html)
{
    return parseBody(html).blocks;
}

bool isPictureAddress(const QString &address)
{
    return PictureAddress::isAllowed(address);
}

} // namespace ArticleContent

namespace {

ArticleBlocks::Result convert(const QString &html, const QString &monoFamily)
{
    const ArticleContent::Body body = ArticleContent::parseBody(html);
    ArticleBlocks::Result result;
    result.blocks = ArticleContent::toVariant(body.blocks, monoFamily);
    result.truncated = body.truncated;
    result.bottomMargin = body.blocks.isEmpty() ? 0 : body.blocks.constLast().marginBottom;
    return result;
}

} // namespace

ArticleBlocks::ArticleBlocks(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] {
        const QFuture<Result> future = m_watcher.future();
        if (future.isValid() && future.resultCount() > 0)
            apply(future.result());
    });
}

ArticleBlocks::~ArticleBlocks() = default;

QString ArticleBlocks::monoFamily()
{
    static const QString family = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                      ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                      : u"monospace"_s;
    return family;
}

void ArticleBlocks::setHtml(const QString &html)
{
    if (html == m_html)
        return;
    m_html = html;
    emit htmlChanged();
    if (html.trimmed().isEmpty()) {
        m_watcher.setFuture(QFuture<Result>());
        apply({});
        return;
    }
    m_ready = false;
    m_blocks.clear();
    m_truncated = false;
    m_bottomMargin = 0;
    emit blocksChanged();
    // Parsed on a worker; the watcher drops what belongs to an earlier html
    // (a new future replaces it) or arrives after this object is gone.
    auto promise = std::make_shared<QPromise<Result>>();
    m_watcher.setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, html, family = monoFamily()] {
        promise->start();
        promise->addResult(convert(html, family));
        promise->finish();
    });
}

void ArticleBlocks::apply(const Result &result)
{
    m_blocks = result.blocks;
    m_truncated = result.truncated;
    m_bottomMargin = result.bottomMargin;
    m_ready = true;
    emit blocksChanged();
}
