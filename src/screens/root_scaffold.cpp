/*
 * Keeps the selected tab and the layout width, and decides when the hidden tabs may be built. That
 * decision, otherTabsDue, needs a painted frame plus either a settled home tab or an expired time
 * limit, so a change in any of these three emits otherTabsDueChanged.
 */
#include "screens/root_scaffold.h"

#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>

RootScaffoldState::RootScaffoldState(QObject *parent)
    : QObject(parent)
{
    connect(&m_firstFrame, &FirstFrame::paintedChanged, this, &RootScaffoldState::onFirstFrame);
}

void RootScaffoldState::setWidth(qreal width)
{
    if (qFuzzyCompare(m_width, width))
        return;
    // Taken before m_width changes, so that a resize from 719 to 720 emits wideChanged and one
    // from 720 to 900 does not.
    const bool wasWide = isWide();
    m_width = width;
    emit widthChanged();
    if (isWide() != wasWide)
        emit wideChanged();
}

QVariantList RootScaffoldState::destinations()
{
    const auto destination = [](const char16_t *label, const char *icon) {
        return QVariantMap{{QStringLiteral("label"), QString::fromUtf16(label)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)}};
    };
    return {destination(u"الرئيسية", "home"), destination(u"الأقسام", "grid_view"), destination(u"الراديو", "radio"),
            destination(u"بحث", "search"), destination(u"حسابي", "person")};
}

void RootScaffoldState::select(int index)
{
    if (index == m_index || index < Home || index > Account)
        return;
    m_index = index;
    emit indexChanged();
}

void RootScaffoldState::setHomeSettled(bool settled)
{
    // Once settled, for good: a later refresh does not hold the tabs back.
    if (!settled || m_homeSettled)
        return;
    m_homeSettled = true;
    emit otherTabsDueChanged();
}

void RootScaffoldState::setWindow(QQuickWindow *window)
{
    if (window == m_firstFrame.window())
        return;
    m_firstFrame.setWindow(window);
    emit windowChanged();
}

void RootScaffoldState::onFirstFrame()
{
    emit framePaintedChanged();
    emit otherTabsDueChanged();
    // The limit runs from the painted frame, not from construction, and `this` as context drops
    // the timer with the object.
    QTimer::singleShot(kOtherTabsAtMost, this, [this] {
        m_waitedForHome = true;
        emit otherTabsDueChanged();
    });
}
