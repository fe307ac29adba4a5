#include "widgets/keyboard_focus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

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
