#include "widgets/reactions_bar.h"

#include "services/storage.h"
#include "utils/format.h"

#include <QHash>

#include <algorithm>

const QList<ReactionsBarState::Kind> &ReactionsBarState::kinds()
{
    static const QList<Kind> list{
        {QStringLiteral("like"), QStringLiteral("👍"), QStringLiteral("أعجبني")},
        {QStringLiteral("love"), QStringLiteral("❤️"), QStringLiteral("أحب")},
        {QStringLiteral("haha"), QStringLiteral("😂"), QStringLiteral("مضحك")},
        {QStringLiteral("wow"), QStringLiteral("😮"), QStringLiteral("مدهش")},
        {QStringLiteral("sad"), QStringLiteral("😢"), QStringLiteral("محزن")},
        {QStringLiteral("angry"), QStringLiteral("😡"), QStringLiteral("غاضب")},
    };
    return list;
}

namespace {

bool isKind(const QString &key)
{
    const QList<ReactionsBarState::Kind> &kinds = ReactionsBarState::kinds();
    return std::any_of(kinds.begin(), kinds.end(),
                       [&](const ReactionsBarState::Kind &kind) { return kind.key == key; });
}

// The reaction the site has counted for this reader, as remembered here. A
// stored kind that is not one of the six (a damaged store) is none: taking
// it back would fail and stop the next pick's "add".
std::optional<QString> countedReaction(qint64 id)
{
    if (!Storage::isOpen())
        return std::nullopt;
    std::optional<QString> kind = Storage::reactionFor(id);
    if (kind && !isKind(*kind))
        kind.reset();
    return kind;
}

// One pick: the reaction the reader wants counted (none: taken back).
struct ReactionStep
{
    QPointer<Api> site;
    std::optional<QString> wanted;
};

// The picks of each article not yet answered, the one being sent first.
QHash<qint64, QList<ReactionStep>> &pendingSteps()
{
    static QHash<qint64, QList<ReactionStep>> steps;
    return steps;
}

QList<QPointer<ReactionsBarState>> &liveBars()
{
    static QList<QPointer<ReactionsBarState>> bars;
    return bars;
}

// Sends the article's picks one after the other, each call once the one
// before it has been answered. Sent together, a quick pick and take-back
// could reach the site the other way round: the site would take back what
// it has not counted yet (counts stop at 0), then count it for good.
//
// Each pick's calls go from what the site has counted to what the reader
// wants, and only what the site accepted is remembered: after a refused
// "add" nothing is taken back later that the site never counted (it would
// be another reader's).
QCoro::Task<void> sendSteps(qint64 id)
{
    for (;;) {
        auto pending = pendingSteps().find(id);
        if (pending == pendingSteps().end() || pending->isEmpty()) {
            pendingSteps().remove(id);
            // The bars showing the article follow what the site counted.
            const std::optional<QString> counted = countedReaction(id);
            const QList<QPointer<ReactionsBarState>> bars = liveBars();
            for (const QPointer<ReactionsBarState> &bar : bars)
                if (bar)
                    bar->followSite(id, counted);
            co_return;
        }
        const ReactionStep step = pending->constFirst();
        std::optional<QString> counted = countedReaction(id);
        // A failure ends its pick silently; the next pick goes ahead from
        // what the site has counted.
        try {
            if (counted != step.wanted && counted && step.site) {
                co_await step.site->react(id, *counted, false);
                counted.reset();
                if (Storage::isOpen())
                    Storage::setReaction(id, std::nullopt);
            }
            if (counted != step.wanted && step.wanted && step.site) {
                co_await step.site->react(id, *step.wanted, true);
                if (Storage::isOpen())
                    Storage::setReaction(id, step.wanted);
            }
        } catch (...) {
        }
        pending = pendingSteps().find(id);
        if (pending != pendingSteps().end() && !pending->isEmpty())
            pending->removeFirst();
    }
}

void sendInTurn(Api *site, qint64 id, std::optional<QString> wanted)
{
    const bool idle = !pendingSteps().contains(id);
    pendingSteps()[id].append({site, std::move(wanted)});
    if (idle)
        sendSteps(id);
}

} // namespace

ReactionsBarState::ReactionsBarState(QObject *parent)
    : ScreenState(parent)
{
    QList<QPointer<ReactionsBarState>> &bars = liveBars();
    bars.removeAll(nullptr);
    bars.append(this);
}

ReactionsBarState::~ReactionsBarState()
{
    liveBars().removeAll(this);
}

void ReactionsBarState::followSite(qint64 id, const std::optional<QString> &counted)
{
    if (m_article.id != id || m_myReaction == counted)
        return;
    // Back to what the site counted: the shown counts lose the reader's
    // refused reaction and get back the one the site still has.
    if (m_myReaction)
        m_counts[*m_myReaction] = std::max<qint64>(0, m_counts.value(*m_myReaction) - 1);
    if (counted)
        m_counts[*counted] = m_counts.value(*counted) + 1;
    m_myReaction = counted;
    emit changed();
}

void ReactionsBarState::setArticle(const Article &article)
{
    // A view re-binding the same article is still the same opening: the
    // counts shown and the view already counted stay.
    if (m_opened && article.id == m_article.id)
        return;
    m_opened = article.id != 0;
    m_article = article;
    m_views = article.views;
    m_shares = article.shares;
    m_counts.clear();
    for (const Kind &kind : kinds())
        m_counts.insert(kind.key, article.reactions.value(kind.key, 0));
    // What the site counted, or the reader's last pick while it is being
    // sent (the article opened again meanwhile).
    const auto pending = pendingSteps().constFind(article.id);
    m_myReaction = pending != pendingSteps().cend() && !pending->isEmpty() ? pending->constLast().wanted
                                                                           : countedReaction(article.id);
    m_optionsOpen = false;
    emit articleChanged();
    emit changed();
    if (article.id)
        registerViewTask();
}

QString ReactionsBarState::viewsText() const
{
    return compactCount(m_views);
}

QString ReactionsBarState::sharesText() const
{
    return compactCount(m_shares);
}

void ReactionsBarState::setOptionsOpen(bool open)
{
    if (m_optionsOpen == open)
        return;
    m_optionsOpen = open;
    emit changed();
}

QVariantList ReactionsBarState::options() const
{
    QVariantList list;
    for (const Kind &kind : kinds())
        list.append(QVariantMap{{QStringLiteral("kind"), kind.key},
                                {QStringLiteral("emoji"), kind.emoji},
                                {QStringLiteral("label"), kind.label},
                                {QStringLiteral("count"), m_counts.value(kind.key)},
                                {QStringLiteral("mine"), m_myReaction == kind.key}});
    return list;
}

QString ReactionsBarState::triggerEmoji() const
{
    for (const Kind &kind : kinds())
        if (m_myReaction == kind.key)
            return kind.emoji;
    return kinds().first().emoji;
}

QString ReactionsBarState::triggerLabel() const
{
    for (const Kind &kind : kinds())
        if (m_myReaction == kind.key)
            return kind.label;
    return kinds().first().label;
}

QString ReactionsBarState::summaryEmoji() const
{
    QList<Kind> given;
    for (const Kind &kind : kinds())
        if (m_counts.value(kind.key) > 0)
            given.append(kind);
    // Highest count first; a stable sort keeps the kind order for ties.
    std::stable_sort(given.begin(), given.end(),
                     [this](const Kind &a, const Kind &b) { return m_counts.value(a.key) > m_counts.value(b.key); });
    QString emoji;
    for (int i = 0; i < given.size() && i < 3; ++i)
        emoji += given[i].emoji;
    return emoji;
}

QString ReactionsBarState::summaryTotal() const
{
    qint64 total = 0;
    for (qint64 count : m_counts)
        total += count;
    return compactCount(total);
}

QCoro::Task<void> ReactionsBarState::registerViewTask()
{
    QPointer<ReactionsBarState> self(this);
    const qint64 id = m_article.id;
    Api *site = api();
    if (!site) // no site client (a view shown on its own): nothing to count
        co_return;
    try {
        const qint64 views = co_await site->incrementView(id);
        if (self && views > 0 && m_article.id == id) {
            m_views = views;
            emit changed();
        }
    } catch (...) {
        // The count shown stays.
    }
}

void ReactionsBarState::applyPick(QString kind)
{
    m_optionsOpen = false;
    const std::optional<QString> previous = m_myReaction;
    const bool takingBack = previous == kind;
    if (takingBack) {
        m_counts[kind] = std::max<qint64>(0, m_counts.value(kind) - 1);
        m_myReaction.reset();
    } else {
        if (previous)
            m_counts[*previous] = std::max<qint64>(0, m_counts.value(*previous) - 1);
        m_counts[kind] = m_counts.value(kind) + 1;
        m_myReaction = kind;
    }
    emit changed();

    // Tell the site; the calls go out even if the bar closes meanwhile: the
    // choice was made. It is remembered once the site has counted it.
    sendInTurn(api(), m_article.id, m_myReaction);
}

QCoro::Task<void> ReactionsBarState::onSharedTask()
{
    QPointer<ReactionsBarState> self(this);
    ++m_shares;
    emit changed();
    const qint64 id = m_article.id;
    Api *site = api();
    if (!site)
        co_return;
    try {
        const qint64 shares = co_await site->share(id);
        if (self && shares > 0 && m_article.id == id) {
            m_shares = shares;
            emit changed();
        }
    } catch (...) {
        // The raised count stays.
    }
}
