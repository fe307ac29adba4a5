#pragma once

#include <QObject>
#include <QQmlEngine>

class QQuickItem;

// Whether the reader is moving through the app with the keyboard: true from
// the last key press until the next press of a mouse button, a touch or a
// pen. Focus indicators show only then, as a browser's :focus-visible does,
// so a click never leaves a ring behind while Tab and the arrow keys always
// show where they landed (a list's arrow keys move focus without the Tab
// reason that Control.visualFocus looks for).
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    // Writable for tests and for the accessibility layer, which moves focus
    // on a screen reader's behalf without a key press the app sees.
    void setActive(bool active);

signals:
    void activeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Scrolls the page the focused item sits in so that the item shows.
    static void bringIntoView(QQuickItem *item);

    bool m_active = false;
};
