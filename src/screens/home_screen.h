#pragma once

#include "state/paged_articles.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <optional>

class RadioProvider;

// What a row of the home list shows; the view picks its delegate by it.
namespace HomeRowKind {
Q_NAMESPACE
QML_ELEMENT

enum Kind {
    Breaking,   // the breaking-news banner
    Header,     // a section header; `title`, `live`
    Gallery,    // the carousel of featured stories
    Gap,        // 8 px of space under the carousel
    Featured,   // the large card of the newest article
    Tile,       // a list tile of the top five
    Radio,      // the radio card
    LatestTile, // a list tile of the latest news, with a divider under it
    Footer,     // progress while pages remain, else the end text
};
Q_ENUM_NS(Kind)

} // namespace HomeRowKind

// One row of the home list: what it shows and, for the rows that present
// one article, which.
struct HomeRow
{
    using Kind = HomeRowKind::Kind;
    using enum HomeRowKind::Kind;

    Kind kind = Header;
    Article article;
    QString title;
    bool live = false;
    bool ended = false;

    friend bool operator==(const HomeRow &, const HomeRow &) = default;
};

// The rows of the home list, in the order the reader sees them. Changes
// touch only the rows that differ, so that an appended page adds rows above
// the footer without rebuilding those already shown.
class HomeListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen's state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { KindRole = Qt::UserRole + 1, ArticleRole, TitleRole, LiveRole, EndedRole };

    explicit HomeListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<HomeRow> &rows() const { return m_rows; }

    void setRows(const QList<HomeRow> &rows);

signals:
    void countChanged();

private:
    QList<HomeRow> m_rows;
};

// The home tab: the site's latest articles page by page, the breaking-news
// banner, and the first page handed to the radio as the day's programme.
class HomeScreenState : public PagedArticles
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HomeListModel *rows READ rows CONSTANT)
    // Every article loaded, newest first: the ticker and the carousel take
    // their share of it.
    Q_PROPERTY(QVariantList articles READ articlesForQml NOTIFY articlesChanged)
    // The article of the banner; an invalid one (id 0) when there is none.
    Q_PROPERTY(Article breaking READ breakingForQml NOTIFY changed)

public:
    static constexpr double kHomeLoadMoreDistance = 800;
    static const QString radioLabel; // "أخبار اليوم"

    explicit HomeScreenState(QObject *parent = nullptr);

    HomeListModel *rows() { return &m_rows; }
    QVariantList articlesForQml() const;

    // What the first page asks for (the app asks for it ahead at launch).
    static ApiArticleQuery firstPageQuery() { return {}; }

    // The first page again: at start, on retry and on pull-to-refresh.
    Q_INVOKABLE void load() { loadTask(); }
    QCoro::Task<void> loadTask();

    // Offers the loaded articles to the radio, unless it is on air.
    void primeRadio();

    // The newest article, while the reader has not closed the banner in this
    // run and its id is above the last one dismissed.
    std::optional<Article> breaking() const;
    Article breakingForQml() const { return breaking().value_or(Article()); }
    // Closes the banner for this run and remembers its article for later runs.
    Q_INVOKABLE void dismissBreaking();

    // The radio to prime; the shared one unless a test sets its own.
    RadioProvider *radio() const;
    void setRadio(RadioProvider *radio) { m_radio = radio; }

signals:
    void articlesChanged();

protected:
    void firstPageLoaded() override { primeRadio(); }
    QString storedListName() const override { return QStringLiteral("home"); }

private:
    void updateRows();

    HomeListModel m_rows;
    QList<Article> m_shownArticles;
    QPointer<RadioProvider> m_radio;
    bool m_breakingDismissed = false;
};
