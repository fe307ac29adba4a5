#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QQmlEngine>
#include <QVariantList>



// The root screen's state: the selected tab, and which of the two layouts
// the window's width calls for (side rail from 720 px, bottom bar below).
class RootScaffoldState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(bool wide READ isWide NOTIFY wideChanged)
    // The five destinations in tab order: {label, icon} with icon the
    // base name of an outlined (not selected) and a round (selected) icon.
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    // The window the screen is in, and whether it has shown a frame yet:
    // what is out of sight is built only after that.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool framePainted READ framePainted NOTIFY framePaintedChanged)

public:
    enum Tab { Home, Sections, Radio, Search, Account };
    Q_ENUM(Tab)

    static constexpr qreal wideFrom = 720;

    explicit RootScaffoldState(QObject *parent = nullptr);

    int index() const { return m_index; }
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    bool isWide() const { return m_width >= wideFrom; }
    static QVariantList destinations();
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool framePainted() const { return m_framePainted; }

    // Shows the tab at `index`; the current one or one out of range changes nothing.
    Q_INVOKABLE void select(int index);
    // The mini radio bar's open action.
    Q_INVOKABLE void openRadio() { select(Radio); }

signals:
    void indexChanged();
    void widthChanged();
    void wideChanged();
    void windowChanged();
    void framePaintedChanged();

private:
    int m_index = Home;
    qreal m_width = 0;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    bool m_framePainted = false;
};
