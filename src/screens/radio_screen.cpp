/*
 * Loads the section list and the article queue for the radio tab and feeds the queue to the radio.
 * Choosing a section stores its id and starts a queue load; a successful load replaces the queue,
 * then the radio's playlist, and restarts playback if the radio is playing. Queue loads may
 * overlap, and a generation counter lets only the latest one publish its result. A failed queue
 * load leaves both the queue and the playlist as they were.
 */
#include "screens/radio_screen.h"

#include "app.h"
#include "state/radio_provider.h"
#include "utils/picture_address.h"

#include <QVariantMap>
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

QCoro::Task<void> RadioScreenState::_init()
{
    // Started together; each touches only its own fields.
    QCoro::Task<void> categories = _loadCategories();
    // A QCoro task runs from the call, not from the await, so both requests are under way before
    // the first wait.
    QCoro::Task<void> queue = _loadQueue();
    co_await categories;
    co_await queue;
}

QCoro::Task<void> RadioScreenState::_loadCategories()
{
    QPointer<RadioScreenState> self(this);
    m_loadingCategories = true;
    emit changed();
    QList<Term> loaded;
    try {
        // client() is called inside the try, so its exception also ends in an empty list and the
        // loading flag is still cleared.
        loaded = co_await client()->fetchCategories();
    } catch (...) {
        // Only "all sections" is offered then; nothing is reported.
        loaded.clear();
    }
    if (!self)
        co_return;
    // Sections beyond the first 18 are dropped, so _termForId() cannot find them either.
    if (loaded.size() > kMaxCategories)
        loaded.resize(kMaxCategories);
    m_categories = loaded;
    m_loadingCategories = false;
    emit changed();
}

QCoro::Task<void> RadioScreenState::_loadQueue()
{
    QPointer<RadioScreenState> self(this);
    // If load 1 is waiting when load 2 starts, the counter reads 2 and load 1 returns without
    // touching m_loading, which now belongs to load 2.
    const quint64 generation = ++m_queueGeneration;
    m_loading = true;
    m_error.clear();
    emit changed();

    Api::ArticleQuery query;
    query.perPage = kQueueSize;
    query.categoryId = m_categoryId;
    // Stays unset on failure, which keeps a failed load apart from a page with no articles.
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
    if (!items) {
        // The radio keeps the playlist it has.
        m_error = failure;
        emit changed();
        co_return;
    }
    m_queue = *items;
    emit changed();

    if (RadioProvider *radio = this->radio()) {
        // The label is looked up only now, after the wait, so a section list that arrived
        // meanwhile can supply the name.
        radio->loadPlaylist(m_queue, _selectedLabel());
        if (radio->playing()) {
            // Heard from the new playlist's first segment.
            radio->stop();
            radio->play();
        }
    }
}

void RadioScreenState::setCategory(const QVariant &id)
{
    std::optional<qint64> chosen;
    // An invalid or null value selects all sections; a value that does not convert to a number is
    // ignored and the choice stays.
    if (id.isValid() && !id.isNull()) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        if (!ok)
            return;
        chosen = value;
    }
    _setCategory(chosen);
}

QCoro::Task<void> RadioScreenState::_setCategory(std::optional<qint64> id)
{
    if (id == m_categoryId)
        co_return;
    // Set before the load, because the query reads it. It stays set if the load fails, beside the
    // previous section's queue.
    m_categoryId = id;
    emit changed();
    co_await _loadQueue();
}

QString RadioScreenState::_selectedLabel() const
{
    if (m_categoryId)
        if (const std::optional<Term> term = _termForId(*m_categoryId))
            return term->name;
    return RadioProvider::defaultLabel;
}

std::optional<Term> RadioScreenState::_termForId(qint64 id) const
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
    // The empty QVariant keeps "all sections" distinct from any numeric id, 0 included.
    return m_categoryId ? QVariant(*m_categoryId) : QVariant();
}
