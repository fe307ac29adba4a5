/*
 * Narrows the item's scene rectangle by the window and then by each clipping ancestor, and answers
 * true if some area is left.
 */
#include "widgets/item_sight.h"

#include <QQuickItem>
#include <QQuickWindow>

bool ItemSight::seen(QQuickItem *item)
{
    if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    QQuickWindow *window = item->window();
    if (!window || !window->isExposed() || window->visibility() == QWindow::Minimized)
        return false;
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    rect &= QRectF(0, 0, window->width(), window->height());
    for (QQuickItem *ancestor = item->parentItem(); ancestor && !rect.isEmpty(); ancestor = ancestor->parentItem()) {
        // An ancestor's opacity does not show in the item's own property, as its visibility does,
        // so each one is asked.
        if (ancestor->opacity() <= 0)
            return false;
        if (ancestor->clip())
            rect &= ancestor->mapRectToScene(QRectF(0, 0, ancestor->width(), ancestor->height()));
    }
    return !rect.isEmpty();
}
