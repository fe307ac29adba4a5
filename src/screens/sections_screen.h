#pragma once

#include "models/term.h"
#include "state/screen_state.h"

#include <QQmlEngine>
#include <QVariantList>
#include <QCoroTask>

// The site's sections with their article counts.
class SectionsScreenState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    // Null (undefined in QML) until the first successful load.
    Q_PROPERTY(QVariant categories READ categoriesVariant NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // A load is running (the pull-to-refresh indicator waits for it).
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The grid shown is the stored copy: the site could not be reached, or
    // it failed to give the sections.
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    // The quiet bar's words while `offline`: which of the two it was.
    Q_PROPERTY(QString offlineMessage READ offlineMessage NOTIFY changed)

public:
    explicit SectionsScreenState(QObject *parent = nullptr);

    const std::optional<QList<Term>> &categories() const { return m_categories; }
    QVariant categoriesVariant() const;
    bool loaded() const { return m_categories.has_value(); }
    QString error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool offline() const { return m_offline; }
    QString offlineMessage() const { return m_offlineMessage; }
    // The grid shown came from the store and the site has not answered yet.
    bool fromStore() const { return m_fromStore; }

    // Keeps the grid on screen while reloading.
    Q_INVOKABLE void load() { loadTask(); }
    QCoro::Task<void> loadTask();

    // Columns of tiles at most 240 wide with 10 between them.
    Q_INVOKABLE static int columnsFor(double width);

signals:
    void changed();

private:
    bool showStored();

    std::optional<QList<Term>> m_categories;
    QString m_error;
    bool m_loading = false;
    bool m_offline = false;
    QString m_offlineMessage;
    bool m_fromStore = false;
    quint64 m_generation = 0;
};
