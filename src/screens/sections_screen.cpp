#include "screens/sections_screen.h"

#include "services/article_store.h"

#include <cmath>

SectionsScreenState::SectionsScreenState(QObject *parent)
    : ScreenState(parent)
{
}

QVariant SectionsScreenState::categoriesVariant() const
{
    if (!m_categories)
        return {};
    QVariantList list;
    for (const Term &term : *m_categories)
        list.append(QVariant::fromValue(term));
    return list;
}

QCoro::Task<void> SectionsScreenState::loadTask()
{
    const quint64 generation = ++m_generation;
    QPointer<SectionsScreenState> self(this);
    Api *site = api();
    if (!site)
        co_return; // no site client (a view built without the app): nothing to ask
    m_error.clear();
    m_loading = true;
    // The sections as last seen, at once, while the site is asked.
    if (!m_categories)
        showStored();
    emit changed();
    std::optional<QList<Term>> loaded;
    QString failure;
    QString storedCopyMessage;
    try {
        loaded = co_await site->fetchCategories();
    } catch (...) {
        failure = errorText(std::current_exception());
        storedCopyMessage = StoredCopyMessages::forFailure(std::current_exception());
    }
    if (!self || generation != m_generation)
        co_return;
    if (loaded) {
        m_categories = loaded;
        m_fromStore = false;
        m_offline = false;
        m_offlineMessage.clear();
        if (ArticleStore *store = ArticleStore::instance())
            store->putSections(*loaded);
    } else if (m_fromStore || showStored()) {
        // Out of reach or failing: the sections as last seen stand in.
        m_offline = true;
        m_offlineMessage = storedCopyMessage;
    } else {
        m_error = failure;
    }
    m_loading = false;
    emit changed();
}

int SectionsScreenState::columnsFor(double width)
{
    // The added gap makes n tiles and n - 1 gaps come out even: 490 gives 500 / 250 = 2 columns of
    // 240, while 500 gives 510 / 250, rounded up to 3 columns of 160.
    constexpr double maxTile = 240;
    constexpr double gap = 10;
    // The fewest columns that keep every tile within 240.
    return std::max(1, int(std::ceil((width + gap) / (maxTile + gap))));
}

bool SectionsScreenState::showStored()
{
    ArticleStore *store = ArticleStore::instance();
    if (!store)
        return false;
    std::optional<QList<Term>> stored = store->sections();
    if (!stored)
        return false;
    m_categories = std::move(stored);
    m_fromStore = true;
    return true;
}
