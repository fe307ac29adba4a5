#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

class QQuickWindow;

// A list or grid as one stop on the keyboard road. Tab enters it at its
// current item and leaves it for the control after (Shift+Tab: before) the
// whole view; the arrow keys move between its items (right to left in a
// grid: Left is the next item), Home/End to the first and last, Page
// Up/Down by a viewful; Enter opens the focused item as a click does (Space
// already does, on any button). The item reached gets the focus, so a
// screen reader hears it, and is scrolled into view. Rows with no control
// that takes focus (headings, gaps) are passed over. Several controls in a
// row (a banner's close button and its story) are walked with Tab inside
// the row before Tab leaves the view.
class KeyboardList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The ListView or GridView.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    // Items per line (a grid's columns); 1 for a list.
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    // A horizontal list (the carousel): Left/Right move, Up/Down go to the
    // view around it.
    Q_PROPERTY(bool horizontal READ isHorizontal WRITE setHorizontal NOTIFY horizontalChanged)

public:
    using QObject::QObject;
    ~KeyboardList() override;

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    bool isHorizontal() const { return m_horizontal; }
    void setHorizontal(bool horizontal);

    // Focuses the control of item `index` (scrolled into view); false when
    // that item has none.
    Q_INVOKABLE bool focusIndex(int index);

signals:
    void viewChanged();
    void columnsChanged();
    void horizontalChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    void onFocusMoved();
    bool move(int from, int step, int limit);
    bool leave(bool forward);
    int count() const;
    int indexOfRow(QQuickItem *row) const;
    QQuickItem *rowOf(QQuickItem *item) const;
    QQuickItem *rowAt(int index) const;
    int currentRow() const;

    QPointer<QQuickItem> m_view;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusConnection;
    QPointer<QQuickItem> m_lastFocus;
    int m_columns = 1;
    bool m_horizontal = false;
};
