#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QQmlEngine>
#include <chrono>
#include <functional>
#include <memory>

#include "state/app_scope.h"

class QQmlApplicationEngine;
class QQuickWindow;
class NetworkCacheFactory;

// What a return of the application to the foreground sets off: the
// poller's check for new articles and, when the sign-in could not be
// confirmed (an offline start), its check. On the desktop the application
// leaves and regains the foreground many times a minute, so a return sets
// them off at most once per `gap` (a minute).
class ForegroundChecks : public QObject
{
public:
    explicit ForegroundChecks(QObject *parent = nullptr);

    void setGap(std::chrono::milliseconds gap) { m_gap = gap; }
    // The application's state changed; acts on a return to the foreground
    // (not on the first activation at launch: the poller checks at start by
    // itself).
    void onApplicationStateChanged(Qt::ApplicationState state);

    static constexpr std::chrono::milliseconds defaultGap{60000};

private:
    bool m_seenActive = false;
    bool m_leftForeground = false;
    QElapsedTimer m_sinceLastRound;
    std::chrono::milliseconds m_gap = defaultGap;
};

// The application root: builds the shared objects in their start-up order,
// loads the root view and reacts to the application returning to the
// foreground.
class KivoraApp : public QObject
{
    Q_OBJECT

public:
    explicit KivoraApp(QObject *parent = nullptr);
    ~KivoraApp() override;

    // Creates the shared objects (the preferences store must already be
    // open) and loads the root view. Returns false if the view failed to load.
    bool start(QQmlApplicationEngine &engine);

    // Opens the article with that id on the root navigator; does nothing
    // while no navigator is attached.
    void onOpenArticle(qint64 articleId);
    // Brings the window forward: shown, not minimised, raised and active.
    void raiseWindow();

private:
    // Outlives the engine (declared before it in main), which does not own it.
    std::unique_ptr<NetworkCacheFactory> m_networkFactory;
    ForegroundChecks *m_foreground;
    QPointer<QQuickWindow> m_window;
    // Runs a while after a page was closed (see giveMemoryBack).
    QTimer *m_afterClose = nullptr;
    int m_depth = 0;

    QPointer<QQmlApplicationEngine> m_engine;

    void giveMemoryBack();
};
