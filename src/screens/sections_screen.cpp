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

QCoro::Task<void> SectionsScreenState::_load()
{
    const quint64 generation = ++m_generation;
    QPointer<SectionsScreenState> self(this);
    m_error.clear();
    emit changed();
    std::optional<QList<Term>> loaded;
    QString failure;
    try {
        loaded = co_await api()->fetchCategories();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || generation != m_generation)
        co_return;
    if (loaded)
        m_categories = loaded;
    else
        m_error = failure;
    emit changed();
}

int SectionsScreenState::columnsFor(double width)
{
    constexpr double maxTile = 240;
    constexpr double gap = 10;
    // The fewest columns that keep every tile within 240.
    return std::max(1, int(std::ceil((width + gap) / (maxTile + gap))));
}
