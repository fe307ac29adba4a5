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

struct ReactionCall
{
    QString kind;
    bool add = false;
};

struct ReactionStep
{
    QPointer<Api> site;
    QList<ReactionCall> calls;
};

// The steps of each article not sent yet. An article is listed while its
// steps are being sent, even when none is left waiting.
QHash<qint64, QList<ReactionStep>> &waitingSteps()
{
    static QHash<qint64, QList<ReactionStep>> steps;
    return steps;
}

// Sends the article's steps one after the other, each call once the one
// before it has been answered. Sent together, a quick pick and take-back
// could reach the site the other way round: the site would take back what
// it has not counted yet (counts stop at 0), then count it for good.
QCoro::Task<void> sendSteps(qint64 id)
{
    for (;;) {
        auto waiting = waitingSteps().find(id);
        if (waiting == waitingSteps().end() || waiting->isEmpty()) {
            waitingSteps().remove(id);
            co_return;
        }
        const ReactionStep step = waiting->takeFirst();
        // A failure ends its step silently; nothing shown or stored is
        // rolled back, and the next step goes ahead.
        try {
            for (const ReactionCall &call : step.calls) {
                if (!step.site)
                    break;
                co_await step.site->react(id, call.kind, call.add);
            }
        } catch (...) {
        }
    }
}

void sendInTurn(Api *site, qint64 id, QList<ReactionCall> calls)
{
    const bool idle = !waitingSteps().contains(id);
    waitingSteps()[id].append({site, std::move(calls)});
    if (idle)
        sendSteps(id);
}

} // namespace

ReactionsBarState::ReactionsBarState(QObject *parent)
    : ScreenState(parent)
{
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
    m_myReaction = Storage::reactionFor(article.id);
    // A stored kind that is not one of the six (a damaged store) is no
    // reaction: taking it back would fail and stop the next pick's "add".
    if (m_myReaction
        && std::none_of(kinds().begin(), kinds().end(), [&](const Kind &kind) { return kind.key == *m_myReaction; }))
        m_myReaction.reset();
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
    const qint64 id = m_article.id;
    Storage::setReaction(id, m_myReaction);
    emit changed();

    // Tell the site; the calls go out even if the bar closes meanwhile: the
    // choice was made.
    QList<ReactionCall> calls;
    if (takingBack) {
        calls.append({kind, false});
    } else {
        if (previous)
            calls.append({*previous, false});
        calls.append({kind, true});
    }
    sendInTurn(api(), id, std::move(calls));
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
