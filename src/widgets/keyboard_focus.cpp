#include "widgets/keyboard_focus.h"

#include <QCoreApplication>
#include <algorithm>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void KeyboardFocus::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}

void KeyboardFocus::bringIntoView(QQuickItem *item)
{
    // Every scrolling area around the item, innermost first: a text box may
    // sit in a flickable of its own inside the page's. Lists move their own
    // items, and a strip of cards across a page moves only sideways.
    for (QQuickItem *flickable = item ? item->parentItem() : nullptr; flickable; flickable = flickable->parentItem()) {
        if (!flickable->inherits("QQuickFlickable") || flickable->inherits("QQuickItemView"))
            continue;
        const qreal contentY = flickable->property("contentY").toReal();
        const qreal originY = flickable->property("originY").toReal();
        const qreal contentHeight = flickable->property("contentHeight").toReal();
        const QRectF box = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
        qreal target = contentY;
        if (box.bottom() > flickable->height())
            target += box.bottom() - flickable->height() + 16;
        if (box.top() + (target - contentY) < 0)
            target += box.top() + (target - contentY) - 16;
        target = std::clamp(target, originY, std::max(originY, originY + contentHeight - flickable->height()));
        if (target != contentY)
            flickable->setProperty("contentY", target);
    }
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // The release too: a press that moves the focus (Tab) can be taken as a
    // shortcut before it is sent anywhere an event filter sees.
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A modifier held alone (Ctrl before a click) is not a move.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
            setActive(true);
        // A multi-line box would type Tab as text and keep the reader in it:
        // Tab and Shift+Tab leave it as they leave any control.
        const auto modifiers = static_cast<QKeyEvent *>(event)->modifiers() & ~Qt::ShiftModifier;
        if (event->type() == QEvent::KeyPress && (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            && modifiers == Qt::NoModifier) {
            auto *item = qobject_cast<QQuickItem *>(QGuiApplication::focusObject());
            if (item && item->inherits("QQuickTextEdit")) {
                const bool forward
                    = key == Qt::Key_Tab && !(static_cast<QKeyEvent *>(event)->modifiers() & Qt::ShiftModifier);
                QQuickItem *next = item->nextItemInFocusChain(forward);
                if (next && next != item) {
                    next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                    return true;
                }
            }
        }
        if (event->type() == QEvent::KeyRelease && (key == Qt::Key_Tab || key == Qt::Key_Backtab))
            bringIntoView(qobject_cast<QQuickItem *>(QGuiApplication::focusObject()));
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: setActive(false); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
