/*
 * Carries the main window's place from one run to the next. The keeper tracks the last normal
 * frame through the window's change signals, save() writes it as text to Storage, and restore()
 * reads it back, fits it to the present screens and applies it. Call restore() before save(),
 * which overwrites the stored placement. With a null or destroyed window these calls do nothing.
 */
#include "desktop/window_placement.h"

#include "services/storage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWindow>
#include <algorithm>

using namespace Qt::StringLiterals;

QString WindowPlacement::toText() const
{
    return u"%1,%2,%3,%4,%5"_s.arg(geometry.x())
        .arg(geometry.y())
        .arg(geometry.width())
        .arg(geometry.height())
        .arg(maximized ? 1 : 0);
}

std::optional<WindowPlacement> WindowPlacement::fromText(const QString &text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 5)
        return std::nullopt;
    int values[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Only the size must be positive; x and y may be negative, as on a screen left of the primary
    // one.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    // Any fifth number other than 0 counts as maximised.
    return WindowPlacement{QRect(values[0], values[1], values[2], values[3]), values[4] != 0};
}

QRect placedOnScreens(const QRect &geometry, const QList<QRect> &availableAreas)
{
    if (availableAreas.isEmpty())
        return geometry;
    QRect area = availableAreas.constFirst();
    qint64 bestOverlap = 0;
    for (const QRect &candidate : availableAreas) {
        const QRect common = candidate.intersected(geometry);
        const qint64 overlap = qint64(common.width()) * common.height();
        // The strict comparison keeps the earlier area on a tie. Areas that do not meet the frame
        // overlap by 0, so the first one stays chosen.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            area = candidate;
        }
    }
    // The size is cut first because std::clamp needs its lower bound not above its upper one,
    // which holds only when the frame fits the area.
    QRect placed(geometry.topLeft(), geometry.size().boundedTo(area.size()));
    // QRect's right() is left + width - 1, hence the + 1. In an area from 0 to 1919, a frame 800
    // wide at 1500 moves to 1120 and ends exactly at 1919.
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() - placed.height() + 1));
    return placed;
}

WindowPlacementKeeper::WindowPlacementKeeper(QWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    if (!window)
        return;
    // Gives save() a frame to store even if the window is never moved.
    m_normal = window->geometry();
    connect(window, &QWindow::xChanged, this, &WindowPlacementKeeper::follow);
    connect(window, &QWindow::yChanged, this, &WindowPlacementKeeper::follow);
    connect(window, &QWindow::widthChanged, this, &WindowPlacementKeeper::follow);
    connect(window, &QWindow::heightChanged, this, &WindowPlacementKeeper::follow);
}

void WindowPlacementKeeper::follow()
{
    // A maximised window's frame is the screen's; the one to come back to
    // is the last frame it had before.
    if (m_window && m_window->windowStates() == Qt::WindowNoState)
        m_normal = m_window->geometry();
}

void WindowPlacementKeeper::restore()
{
    const std::optional<WindowPlacement> stored = WindowPlacement::fromText(Storage::windowPlacement());
    if (!m_window || !stored)
        return;
    QList<QRect> areas;
    // The primary screen goes first because placedOnScreens() falls back to the first area.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas.append(screen->availableGeometry());
    QRect placed = placedOnScreens(stored->geometry, areas);
    // The window's minimum size has the last word, even over the screen's area.
    placed.setSize(placed.size().expandedTo(m_window->minimumSize()));
    m_window->setGeometry(placed);
    // Set directly, since change signals that arrive once the window is maximised are ignored by
    // follow().
    m_normal = placed;
    if (stored->maximized)
        m_window->setWindowStates(Qt::WindowMaximized);
}

void WindowPlacementKeeper::save() const
{
    if (!m_window || !m_normal.isValid())
        return;
    // States can be combined, so the flag is tested rather than compared. The frame stored beside
    // it is still the normal one.
    const bool maximized = m_window->windowStates().testFlag(Qt::WindowMaximized);
    Storage::setWindowPlacement(WindowPlacement{m_normal, maximized}.toText());
}
