/*
 * Loads the list of sections and a queue of articles, and hands that queue to a RadioProvider
 * under the chosen section's name. The first load, a reload and a change of section all pass
 * through loadQueue(), which differs only in when the radio takes the result. Loads may overlap,
 * so m_queueGeneration lets just the latest one write its outcome. The remaining methods turn the
 * stored lists and the optional section id into values QML can read.
 */
#include "screens/radio_screen.h"

#include "state/app_scope.h"
#include "state/radio_provider.h"
#include "utils/picture_address.h"

#include <QVariantMap>
#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

RadioScreenState::RadioScreenState(QObject *parent)
    : ScreenState(parent)
{
}

RadioProvider *RadioScreenState::radio() const
{
    return m_radio ? m_radio.data() : AppScope::instance()->radio();
}

Api *RadioScreenState::client() const
{
    // Without a site client (a view built on its own) every load fails
    // quietly instead of crashing.
    Api *api = this->api();
    if (!api)
        throw std::runtime_error("no site client");
    return api;
}

QCoro::Task<void> RadioScreenState::initTask()
{
    // Started together; each touches only its own fields.
    QCoro::Task<void> categories = loadCategoriesTask();
    // A QCoro task runs as soon as it is called, so both requests are under way before the first
    // co_await below.
    QCoro::Task<void> queue = loadQueue(Handover::IfNoPlaylist);
    co_await categories;
    co_await queue;
}

QCoro::Task<void> RadioScreenState::loadCategoriesTask()
{
    QPointer<RadioScreenState> self(this);
    m_loadingCategories = true;
    emit changed();
    QList<Term> loaded;
    try {
        loaded = co_await client()->fetchCategories();
    } catch (...) {
        // Only "all sections" is offered then; nothing is reported.
        loaded.clear();
    }
    if (!self)
        co_return;
    // The first kMaxCategories sections are kept in the order received: of 25, the last 7 are
    // dropped.
    if (loaded.size() > kMaxCategories)
        loaded.resize(kMaxCategories);
    m_categories = loaded;
    m_loadingCategories = false;
    emit changed();
}

QCoro::Task<void> RadioScreenState::loadQueueTask()
{
    return loadQueue(Handover::Always);
}

QCoro::Task<void> RadioScreenState::loadQueue(Handover handover)
{
    QPointer<RadioScreenState> self(this);
    // Each load takes the next number and compares it after its wait. If section A's load gets 1
    // and B's gets 2, A's answer finds 1 against 2 and leaves everything alone, even m_loading,
    // which stays on until B's arrives.
    const quint64 generation = ++m_queueGeneration;
    m_loading = true;
    m_error.clear();
    emit changed();

    Api::ArticleQuery query;
    query.perPage = kQueueSize;
    query.categoryId = m_categoryId;
    // Stays unset on failure, which keeps a failed load apart from one that succeeded with no
    // articles.
    std::optional<QList<Article>> items;
    QString failure;
    try {
        Paged<Article> page = co_await client()->fetchArticles(query);
        items = page.items;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // A newer load (another section chosen meanwhile) has the last word.
    if (!self || generation != m_queueGeneration)
        co_return;
    m_loading = false;
    // The previous m_queue stays as well, so a failed reload does not empty the list.
    if (!items) {
        // The radio keeps the playlist it has.
        m_error = failure;
        emit changed();
        co_return;
    }
    m_queue = *items;
    emit changed();

    RadioProvider *radio = this->radio();
    // Asked after the wait rather than before the request, so a playlist the radio received in the
    // meantime counts too.
    if (!radio || (handover == Handover::IfNoPlaylist && radio->hasPlaylist()))
        co_return;
    radio->loadPlaylist(m_queue, selectedLabel());
    if (radio->playing()) {
        // Heard from the new playlist's first segment.
        radio->stop();
        radio->play();
    }
}

void RadioScreenState::playArticle(qint64 id)
{
    RadioProvider *radio = this->radio();
    if (!radio)
        return;
    // A playlist that already holds the article is kept, even if it came from elsewhere; an id
    // found neither there nor in m_queue does nothing.
    if (!radio->articleIds().contains(id)) {
        const bool queued
            = std::any_of(m_queue.cbegin(), m_queue.cend(), [id](const Article &article) { return article.id == id; });
        if (!queued)
            return;
        radio->loadPlaylist(m_queue, selectedLabel());
    }
    radio->playArticleId(id);
}

void RadioScreenState::setCategory(const QVariant &id)
{
    std::optional<qint64> chosen;
    if (id.isValid() && !id.isNull()) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        // A value that is not a number is ignored; without this check the 0 from the failed
        // conversion would be taken as a section id.
        if (!ok)
            return;
        chosen = value;
    }
    setCategoryTask(chosen);
}

QCoro::Task<void> RadioScreenState::setCategoryTask(std::optional<qint64> id)
{
    // Two unset ids compare equal, so choosing all sections twice does not reload either.
    if (id == m_categoryId)
        co_return;
    // Must be set before the load starts, since loadQueue() reads it for the query and
    // selectedLabel() for the playlist's name.
    m_categoryId = id;
    emit changed();
    co_await loadQueueTask();
}

QString RadioScreenState::selectedLabel() const
{
    // The id may have no match while the sections are still loading, or when its section was cut
    // off by the limit; the default label then stands in.
    if (m_categoryId)
        if (const std::optional<Term> term = termForId(*m_categoryId))
            return term->name;
    return RadioProvider::defaultLabel;
}

std::optional<Term> RadioScreenState::termForId(qint64 id) const
{
    for (const Term &term : m_categories)
        if (term.id == id)
            return term;
    return std::nullopt;
}

QVariantList RadioScreenState::queueItems() const
{
    QVariantList list;
    for (const Article &article : m_queue) {
        const std::optional<Term> category = article.primaryCategory();
        list.append(QVariantMap{
            {u"id"_s, article.id},
            {u"title"_s, article.title},
            {u"imageUrl"_s, PictureAddress::firstAllowed({article.cardImageUrl, article.leadImageUrl})},
            {u"categoryName"_s, category ? category->name : QString()},
        });
    }
    return list;
}

QVariantList RadioScreenState::categoryItems() const
{
    QVariantList list;
    for (const Term &term : m_categories)
        list.append(QVariantMap{{u"id"_s, term.id}, {u"name"_s, term.name}});
    return list;
}

QVariant RadioScreenState::categoryIdVariant() const
{
    // Tests whether an id is present, not its value, so an id of 0 would still reach QML as a
    // number.
    return m_categoryId ? QVariant(*m_categoryId) : QVariant();
}
