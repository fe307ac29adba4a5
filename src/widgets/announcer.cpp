/*
 * Sends screen readers one alert event for all requests waiting in a turn of the event loop.
 * Requests only queue fire(), which decides later whether to speak. It stays silent when the
 * target's visibility has just changed, as Qt reports that itself.
 */
#include "widgets/announcer.h"

#include <QAccessible>
#include <utility>

Announcer::Announcer(QObject *parent)
    : QObject(parent)
{
}

void Announcer::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    // An old target's visibility changes would otherwise silence messages for the new one.
    if (m_target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    if (m_target)
        connect(m_target, &QQuickItem::visibleChanged, this, &Announcer::onTargetVisibleChanged);
    emit targetChanged();
}

void Announcer::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
    if (!m_text.isEmpty())
        announce();
}

void Announcer::announce()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &Announcer::fire, Qt::QueuedConnection);
}

void Announcer::onTargetVisibleChanged()
{
    m_visibilityChanged = true;
    // Forgotten after this turn unless an announcement of the same turn
    // is waiting, which it spares.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued calls run in order: after a show and then an announcement, this precedes
            // fire() and must leave it the flag.
            if (!m_pending)
                m_visibilityChanged = false;
        },
        Qt::QueuedConnection);
}

void Announcer::fire()
{
    m_pending = false;
    const bool qtToldIt = std::exchange(m_visibilityChanged, false);
    if (qtToldIt || !m_target || !m_target->isVisible() || m_text.isEmpty() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(m_target.data(), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}
