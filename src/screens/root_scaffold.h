#pragma once

#include "widgets/first_frame.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QQmlEngine>
#include <QVariantList>
#include <chrono>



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
    // Whether the home tab has its first answer from the site (or gave up).
    // The tabs out of sight are built, and send their first requests, once
    // it has, or kOtherTabsAtMost after the first frame: until then the
    // site and the processor serve what the reader sees.
    Q_PROPERTY(bool homeSettled READ homeSettled WRITE setHomeSettled NOTIFY otherTabsDueChanged)
    Q_PROPERTY(bool otherTabsDue READ otherTabsDue NOTIFY otherTabsDueChanged)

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
    QQuickWindow *window() const { return m_firstFrame.window(); }
    void setWindow(QQuickWindow *window);
    bool framePainted() const { return m_firstFrame.painted(); }
    bool homeSettled() const { return m_homeSettled; }
    void setHomeSettled(bool settled);
    bool otherTabsDue() const { return framePainted() && (m_homeSettled || m_waitedForHome); }
    static constexpr std::chrono::milliseconds kOtherTabsAtMost{2000};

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
    void otherTabsDueChanged();

private:
    void onFirstFrame();

    int m_index = Home;
    qreal m_width = 0;
    FirstFrame m_firstFrame;
    bool m_homeSettled = false;
    bool m_waitedForHome = false;
};
