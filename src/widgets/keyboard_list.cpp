/*
 * Moves keyboard focus between the rows of a view, reaching the view's properties and methods by
 * name so that lists and grids are driven alike. Each instance filters events on two objects: its
 * window, where Tab is taken, and the view itself, where the other keys arrive. Arrow, Home, End
 * and Page keys end in focusIndex(), Tab in leave(). The view's currentIndex is the remembered
 * position: onFocusMoved() updates it while focus moves inside and restores it when focus comes in
 * from outside. A registry shared by the instances decides which one answers Tab when views are
 * nested.
 */
#include "widgets/keyboard_list.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <cmath>

namespace {

// ListView.Contain: scrolled just enough for the whole item to show.
constexpr int kContain = 4;

bool takesTab(QQuickItem *item)
{
    return item->isVisible() && item->isEnabled() && item->activeFocusOnTab();
}

// The first (or last) control of `row` on the Tab road, in tree order.
QQuickItem *controlIn(QQuickItem *row, bool first)
{
    // A hidden row ends the search for its whole subtree, since nothing below it can be shown.
    if (!row || !row->isVisible())
        return nullptr;
    // The row counts before its descendants. When the last control is wanted, each later match
    // replaces it: a plain row holding A then B gives A for first, B for last.
    QQuickItem *found = takesTab(row) ? row : nullptr;
    if (found && first)
        return found;
    const QList<QQuickItem *> children = row->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *inner = controlIn(child, first)) {
            if (first)
                return inner;
            found = inner;
        }
    }
    return found;
}

bool within(QQuickItem *item, QQuickItem *ancestor)
{
    for (; item; item = item->parentItem())
        if (item == ancestor)
            return true;
    return false;
}

// Every view walked this way, to find which one a focused item is in when
// one list holds another (the carousel in the home list).
QList<QPointer<QQuickItem>> &views()
{
    // Shared by every KeyboardList. Entries turn null when their view is destroyed, and stay in
    // the list until a destructor clears them out.
    static QList<QPointer<QQuickItem>> all;
    return all;
}

// The innermost and outermost such views around `item`.
QQuickItem *innermostView(QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (views().contains(item))
            return item;
    return nullptr;
}

// Keeps climbing after a match, so the last one found, nearest the root, wins.
QQuickItem *outermostView(QQuickItem *item)
{
    QQuickItem *found = nullptr;
    for (; item; item = item->parentItem())
        if (views().contains(item))
            found = item;
    return found;
}

} // namespace

KeyboardList::~KeyboardList()
{
    // m_view is already null if the view went first; the second call drops such emptied entries,
    // whichever instance they came from.
    views().removeAll(m_view);
    views().removeAll(nullptr);
}

void KeyboardList::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    // The old view must lose its filter, its connections and its registry entry, or its keys and
    // window changes would still arrive here.
    if (m_view) {
        m_view->removeEventFilter(this);
        disconnect(m_view, nullptr, this, nullptr);
        views().removeAll(m_view);
    }
    m_view = view;
    if (m_view) {
        views().append(m_view);
        m_view->installEventFilter(this);
        // Its own arrow keys would move an index that nothing follows.
        m_view->setProperty("keyNavigationEnabled", false);
        connect(m_view, &QQuickItem::windowChanged, this, &KeyboardList::watchWindow);
        // windowChanged reports later moves only; a view already in a window has to be picked up
        // now.
        watchWindow(m_view->window());
    }
    emit viewChanged();
}

void KeyboardList::setColumns(int columns)
{
    // At least 1, because this is the step of Up and Down: with 0, move() would try the same index
    // over and over.
    columns = std::max(1, columns);
    if (m_columns == columns)
        return;
    m_columns = columns;
    emit columnsChanged();
}

void KeyboardList::setHorizontal(bool horizontal)
{
    if (m_horizontal == horizontal)
        return;
    m_horizontal = horizontal;
    emit horizontalChanged();
}

void KeyboardList::watchWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    disconnect(m_focusConnection);
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Tab is taken before the focused control handles it itself.
    if (m_window)
        m_window->installEventFilter(this);
    if (m_window)
        m_focusConnection = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &KeyboardList::onFocusMoved);
}

int KeyboardList::count() const
{
    return m_view ? m_view->property("count").toInt() : 0;
}

// Climbs from a control to its ancestor directly under the view's contentItem; null when the item
// is not inside the view.
QQuickItem *KeyboardList::rowOf(QQuickItem *item) const
{
    QQuickItem *content = m_view ? m_view->property("contentItem").value<QQuickItem *>() : nullptr;
    for (; item; item = item->parentItem())
        if (item->parentItem() == content)
            return item;
    return nullptr;
}

int KeyboardList::indexOfRow(QQuickItem *row) const
{
    if (!row)
        return -1;
    int index = -1;
    // The row's centre is asked for, in the content coordinates indexAt expects, so its edges and
    // spacing do not matter. Stays -1 where the view finds no item, as on a header.
    QMetaObject::invokeMethod(m_view, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, row->x() + row->width() / 2),
                              Q_ARG(qreal, row->y() + row->height() / 2));
    return index;
}

QQuickItem *KeyboardList::rowAt(int index) const
{
    QQuickItem *row = nullptr;
    QMetaObject::invokeMethod(m_view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, index));
    return row;
}

int KeyboardList::currentRow() const
{
    return m_view ? m_view->property("currentIndex").toInt() : -1;
}

bool KeyboardList::focusIndex(int index)
{
    if (!m_view || index < 0 || index >= count())
        return false;
    // Built and in sight first: an item beyond the edge may not exist yet.
    QMetaObject::invokeMethod(m_view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kContain));
    QQuickItem *control = controlIn(rowAt(index), true);
    if (!control)
        return false;
    // Set before the focus moves: forceActiveFocus() triggers onFocusMoved(), which would
    // otherwise see a differing current row on entry from outside and send the focus back there.
    m_view->setProperty("currentIndex", index);
    control->forceActiveFocus(Qt::TabFocusReason);
    // Its control may sit below the row's top (a card's margin).
    QMetaObject::invokeMethod(m_view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kContain));
    return true;
}

// Tries from + step, then onward until a row takes the focus. `from` itself is not tried, `limit`
// is the last one tried, and running off either end gives false.
bool KeyboardList::move(int from, int step, int limit)
{
    for (int index = from + step; index >= 0 && index < count(); index += step) {
        if (focusIndex(index))
            return true;
        if (index == limit)
            break;
    }
    return false;
}

bool KeyboardList::leave(bool forward)
{
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    if (!focused)
        return false;
    QQuickItem *row = rowOf(focused);
    QQuickItem *next = focused->nextItemInFocusChain(forward);
    // Another control of the same row: Tab walks the row as usual.
    if (next && row && rowOf(next) == row && next != focused)
        return false;
    // Out of the whole list, and of any list around it.
    QQuickItem *outer = outermostView(focused);
    // The chain is circular, so coming back to the start means there is nowhere else to go. The
    // guard ends a walk through a chain that never returns to it.
    for (int guard = 0; next && next != focused && guard < 2000; ++guard) {
        if (!within(next, outer)) {
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        next = next->nextItemInFocusChain(forward);
    }
    return false;
}

void KeyboardList::onFocusMoved()
{
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    // Worked out before m_lastFocus is overwritten. An item destroyed since then counts as
    // outside.
    const bool wasInside = m_lastFocus && within(m_lastFocus, m_view);
    m_lastFocus = focused;
    if (!focused || !m_view || !within(focused, m_view) || focused == m_view)
        return;
    const int index = indexOfRow(rowOf(focused));
    // Tab from outside lands on whichever item the focus chain meets
    // first: the reader comes back to the item they left instead. A click
    // chooses its own item.
    if (!wasInside && QGuiApplication::mouseButtons() == Qt::NoButton && index != currentRow() && currentRow() >= 0
        && currentRow() < count()) {
        const int current = currentRow();
        // Queued so that the focus change being reported finishes before another starts.
        // currentIndex is left alone here, as it still holds the row to return to.
        QMetaObject::invokeMethod(
            this, [this, current] { focusIndex(current); }, Qt::QueuedConnection);
        return;
    }
    if (index >= 0)
        m_view->setProperty("currentIndex", index);
}

bool KeyboardList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_view)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_window) {
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
            return false;
        QQuickItem *focused = m_window->activeFocusItem();
        // With nested lists each instance filters the same window; only the one closest to the
        // focused item answers.
        if (!focused || innermostView(focused) != m_view)
            return false;
        return leave(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
    }
    if (watched != m_view)
        return false;
    // Shortcuts pass through; Shift alone does not stop a move.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QQuickItem *focused = m_window ? m_window->activeFocusItem() : nullptr;
    if (!focused || !within(focused, m_view))
        return false;
    const int current = indexOfRow(rowOf(focused));
    const int last = count() - 1;
    const bool rightToLeft = m_view->property("effectiveLayoutDirection").toInt() == Qt::RightToLeft;
    // The next item along a line of reading.
    const int along = rightToLeft ? Qt::Key_Left : Qt::Key_Right;
    const int back = rightToLeft ? Qt::Key_Right : Qt::Key_Left;
    const int line = m_horizontal ? 1 : m_columns;
    bool done = false;
    switch (key->key()) {
    case Qt::Key_Down:
        if (m_horizontal)
            return false;
        // Handled even when nothing moved, so at the last line the key does not go on to an outer
        // view. With 3 columns and 10 items, Down from 8 aims at 11 and stays put.
        done = move(current, line, last) || true;
        break;
    case Qt::Key_Up:
        if (m_horizontal)
            return false;
        done = move(current, -line, 0) || true;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!m_horizontal && m_columns == 1)
            return false;
        // The limit of -1 is never reached, so the move runs on across line ends: in 3 columns,
        // item 2 leads to item 3.
        done = move(current, key->key() == along ? 1 : (key->key() == back ? -1 : 0), -1) || true;
        break;
    // Starts one before the first item, as End starts one past the last, so that the end item
    // itself is tried.
    case Qt::Key_Home: done = move(-1, 1, last) || true; break;
    case Qt::Key_End: done = move(count(), -1, 0) || true; break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        QQuickItem *row = rowOf(focused);
        const qreal extent = m_horizontal ? m_view->width() : m_view->height();
        const qreal size = row ? (m_horizontal ? row->width() : row->height()) : extent;
        // Whole rows that fit, judged by the focused row's size: a height of 600 with rows of 250
        // gives 2, which in 3 columns moves 6 items.
        const int rows = std::max(1, int(std::floor(extent / std::max<qreal>(1, size))));
        const int step = (key->key() == Qt::Key_PageDown ? 1 : -1);
        const int target = std::clamp(current + step * rows * line, 0, std::max(0, last));
        // If the target row has no control, looks further the same way, then back towards the
        // starting row.
        done = focusIndex(target) || move(target, step, step > 0 ? last : 0) || move(target, -step, current) || true;
        break;
    }
    case Qt::Key_Tab: done = leave(true); break;
    case Qt::Key_Backtab: done = leave(false); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // As a click: buttons answer Space themselves, not Enter.
        if (focused->metaObject()->indexOfSignal("clicked()") >= 0 && focused->isEnabled()) {
            QMetaObject::invokeMethod(focused, "clicked");
            done = true;
        }
        break;
    default: break;
    }
    if (done)
        event->accept();
    return done;
}
