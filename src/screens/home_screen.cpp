#include "screens/home_screen.h"

#include "state/app_scope.h"
#include "services/storage.h"
#include "state/radio_provider.h"

using namespace Qt::StringLiterals;

// ------------------------------------------------------------ HomeListModel

HomeListModel::HomeListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int HomeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HomeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const HomeRow &row = m_rows.at(index.row());
    switch (role) {
    case KindRole: return int(row.kind);
    case ArticleRole: return QVariant::fromValue(row.article);
    case TitleRole: return row.title;
    case LiveRole: return row.live;
    case EndedRole: return row.ended;
    default: return {};
    }
}

QHash<int, QByteArray> HomeListModel::roleNames() const
{
    return {
        {KindRole, "kind"}, {ArticleRole, "article"}, {TitleRole, "title"}, {LiveRole, "live"}, {EndedRole, "ended"}};
}

namespace {

// Whether two rows present the same thing (their contents may differ: the
// footer that reaches the end, an article with new counts).
bool sameRow(const HomeRow &a, const HomeRow &b)
{
    return a.kind == b.kind && a.article.id == b.article.id && a.title == b.title;
}

} // namespace

void HomeListModel::setRows(const QList<HomeRow> &rows)
{
    // The rows shared at both ends stay and are updated in place; only the
    // middle is replaced.
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && sameRow(m_rows[head], rows[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && sameRow(m_rows[oldCount - 1 - tail], rows[newCount - 1 - tail]))
        ++tail;
    qsizetype removed = oldCount - head - tail;
    qsizetype inserted = newCount - head - tail;
    if (removed == inserted) {
        // As many rows as before: all of them are updated in place.
        head = newCount;
        removed = inserted = tail = 0;
    }

    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_rows.remove(head, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, int(head), int(head + inserted - 1));
        m_rows.insert(head, inserted, HomeRow());
        for (qsizetype i = head; i < head + inserted; ++i)
            m_rows[i] = rows[i];
        endInsertRows();
    }
    // The kept rows whose contents changed.
    for (qsizetype i = 0; i < newCount; ++i) {
        if (i >= head && i < head + inserted)
            continue;
        if (!(m_rows[i] == rows[i])) {
            m_rows[i] = rows[i];
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (removed != inserted)
        emit countChanged();
}

// ---------------------------------------------------------- HomeScreenState

const QString HomeScreenState::radioLabel = u"أخبار اليوم"_s;

HomeScreenState::HomeScreenState(QObject *parent)
    : PagedArticles(parent)
{
    // The loading view shows from the start, before load() is called.
    setLoading(true);
    setLoadMoreDistance(kHomeLoadMoreDistance);
    connect(this, &PagedArticles::changed, this, &HomeScreenState::updateRows);
}

QVariantList HomeScreenState::articlesForQml() const
{
    QVariantList list;
    list.reserve(m_shownArticles.size());
    for (const Article &article : m_shownArticles)
        list.append(QVariant::fromValue(article));
    return list;
}

QCoro::Task<void> HomeScreenState::loadTask()
{
    // A further page still on its way when this starts is not appended to
    // the new list: it was asked for as the continuation of a list that the
    // refresh replaces, and appending it after a new page 1 would repeat or
    // skip articles. Its answer is dropped; the next scroll near the end asks
    // for page 2 of the new list.
    return loadFirstPage(firstPageQuery(), false);
}

RadioProvider *HomeScreenState::radio() const
{
    return m_radio ? m_radio.data() : AppScope::instance()->radio();
}

void HomeScreenState::primeRadio()
{
    RadioProvider *radio = this->radio();
    // A programme the reader started is never replaced.
    if (!radio || radio->isActive())
        return;
    const QList<Article> &articles = items()->items();
    if (!articles.isEmpty())
        radio->loadPlaylist(articles, radioLabel);
}

std::optional<Article> HomeScreenState::breaking() const
{
    const QList<Article> &articles = items()->items();
    if (articles.isEmpty() || m_breakingDismissed)
        return std::nullopt;
    const Article &newest = articles.constFirst();
    if (Storage::isOpen() && Storage::dismissedBreakingId() >= newest.id)
        return std::nullopt;
    return newest;
}

void HomeScreenState::dismissBreaking()
{
    const std::optional<Article> shown = breaking();
    if (!shown)
        return;
    if (Storage::isOpen())
        Storage::setDismissedBreakingId(shown->id);
    m_breakingDismissed = true;
    emit changed();
}

void HomeScreenState::updateRows()
{
    const QList<Article> &articles = items()->items();
    if (articles != m_shownArticles) {
        m_shownArticles = articles;
        emit articlesChanged();
    }

    QList<HomeRow> rows;
    if (!articles.isEmpty()) {
        const auto header = [](const QString &title, bool live = false) {
            HomeRow row;
            row.kind = HomeRow::Header;
            row.title = title;
            row.live = live;
            return row;
        };
        const auto of = [](HomeRow::Kind kind, const Article &article = Article()) {
            HomeRow row;
            row.kind = kind;
            row.article = article;
            return row;
        };
        if (const std::optional<Article> shown = breaking())
            rows.append(of(HomeRow::Breaking, *shown));
        rows.append(header(u"أبرز الأخبار"_s, true));
        rows.append(of(HomeRow::Gallery));
        rows.append(of(HomeRow::Gap));
        rows.append(header(u"القصص المميزة"_s));
        rows.append(of(HomeRow::Featured, articles.constFirst()));
        for (qsizetype i = 1; i < qMin<qsizetype>(5, articles.size()); ++i)
            rows.append(of(HomeRow::Tile, articles.at(i)));
        rows.append(header(u"راديو كيفورا"_s));
        rows.append(of(HomeRow::Radio));
        rows.append(header(u"أحدث الأخبار"_s));
        for (qsizetype i = 5; i < articles.size(); ++i)
            rows.append(of(HomeRow::LatestTile, articles.at(i)));
        HomeRow footer = of(HomeRow::Footer);
        footer.ended = !hasMore();
        rows.append(footer);
    }
    m_rows.setRows(rows);
}
