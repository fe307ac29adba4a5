/*
 * Turns an article's HTML into blocks and holds them for QML. The text is bounded in size, parsed
 * by gumbo, walked by the converter and made into variants, all in one task on the global thread
 * pool. New html clears the shown state, starts such a task and hands its future to the watcher,
 * whose finished handler stores the result; blank html skips the task. The task works on copies
 * and touches no member, so the members need no lock.
 */
#include "widgets/article_content.h"

#include "state/app_scope.h"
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

Body parseBody(const QString &html, const QUrl &origin)
{
    Body body;
    if (html.trimmed().isEmpty())
        return body;
    // The buffer has to outlive the gumbo tree, whose nodes keep pointers into the input text. The
    // call also sets body.truncated.
    const QByteArray utf8 = detail::boundedInput(html, &body.truncated);
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
    if (output) {
        body.blocks = detail::Converter(origin).run(output->root);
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

QList<Block> parse(const QString &html, const QUrl &origin)
{
    return parseBody(html, origin).blocks;
}

bool isPictureAddress(const QString &address)
{
    return PictureAddress::isAllowed(address);
}

} // namespace ArticleContent

namespace {

ArticleBlocks::Result convert(const QString &html, const QUrl &origin, const QString &monoFamily)
{
    const ArticleContent::Body body = ArticleContent::parseBody(html, origin);
    ArticleBlocks::Result result;
    result.blocks = ArticleContent::toVariant(body.blocks, monoFamily);
    result.truncated = body.truncated;
    // constLast() must not be called on an empty list, hence the 0. For a cut body the last block
    // is the notice, so this is 16.5.
    result.bottomMargin = body.blocks.isEmpty() ? 0 : body.blocks.constLast().marginBottom;
    return result;
}

} // namespace

ArticleBlocks::ArticleBlocks(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, [this] {
        const QFuture<Result> future = m_watcher.future();
        // A cancelled or empty future finishes without a result, and result() must not be called
        // on it.
        if (future.isValid() && future.resultCount() > 0)
            apply(future.result());
    });
}

ArticleBlocks::~ArticleBlocks() = default;

QString ArticleBlocks::monoFamily()
{
    // Worked out once, on the first call, and kept for the process. The font database needs a
    // QGuiApplication, so a plain core application gets the generic name.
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
    reparse();
}

void ArticleBlocks::setOrigin(const QUrl &origin)
{
    if (origin == m_origin)
        return;
    m_origin = origin;
    emit originChanged();
    if (!m_html.trimmed().isEmpty())
        reparse();
}

void ArticleBlocks::reparse()
{
    if (m_html.trimmed().isEmpty()) {
        // Replacing the future first keeps a task that is still running from filling the blocks
        // again after they are cleared.
        m_watcher.setFuture(QFuture<Result>());
        apply({});
        return;
    }
    m_ready = false;
    m_blocks.clear();
    m_truncated = false;
    m_bottomMargin = 0;
    emit blocksChanged();
    const QUrl origin = m_origin.isEmpty() ? QUrl(AppScope::instance()->siteUrl()) : m_origin;
    // Parsed on a worker; the watcher drops what belongs to an earlier html
    // (a new future replaces it) or arrives after this object is gone.
    auto promise = std::make_shared<QPromise<Result>>();
    m_watcher.setFuture(promise->future());
    // Captures copies and not this, so the object may be destroyed while the task runs. The
    // promise is shared because QPromise can only be moved, whereas a std::function needs a
    // copyable callable.
    QThreadPool::globalInstance()->start([promise, html = m_html, origin, family = monoFamily()] {
        promise->start();
        promise->addResult(convert(html, origin, family));
        promise->finish();
    });
}

QStringList ArticleBlocks::pictureOrder(const QVariantMap &picture, qreal shownWidth, qreal pixelRatio) const
{
    ArticleContent::Picture p;
    p.address = picture.value(u"url"_s).toString();
    p.width = picture.value(u"width"_s).toInt();
    p.height = picture.value(u"height"_s).toInt();
    for (const QVariant &source : picture.value(u"sources"_s).toList()) {
        const QVariantMap map = source.toMap();
        p.sources.append(
            {map.value(u"url"_s).toString(), map.value(u"width"_s).toInt(), map.value(u"density"_s).toReal()});
    }
    return ArticleContent::pictureOrder(p, shownWidth, pixelRatio);
}

void ArticleBlocks::apply(const Result &result)
{
    m_blocks = result.blocks;
    m_truncated = result.truncated;
    m_bottomMargin = result.bottomMargin;
    // Set before the signal: blocks, ready, truncated and bottomMargin all notify through
    // blocksChanged, so bindings must find the four consistent.
    m_ready = true;
    emit blocksChanged();
}
