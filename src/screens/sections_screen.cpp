#include "screens/sections_screen.h"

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
    emit changed();
    std::optional<QList<Term>> loaded;
    QString failure;
    try {
        loaded = co_await site->fetchCategories();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || generation != m_generation)
        co_return;
    if (loaded)
        m_categories = loaded;
    else
        m_error = failure;
    m_loading = false;
    emit changed();
}

int SectionsScreenState::columnsFor(double width)
{
    constexpr double maxTile = 240;
    constexpr double gap = 10;
    // The fewest columns that keep every tile within 240.
    return std::max(1, int(std::ceil((width + gap) / (maxTile + gap))));
}
