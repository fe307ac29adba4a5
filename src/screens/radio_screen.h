#pragma once

#include "models/article.h"
#include "models/term.h"
#include "state/screen_state.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantList>
#include <QCoroTask>
#include <optional>

class RadioProvider;

// The radio tab: which section the radio plays and the articles it holds.
// Both lists load side by side when the screen is created; choosing another
// section, pulling to refresh or retrying reloads the queue and hands it to
// the radio.
//
// The first queue, loaded at launch while the tab may never have been
// opened, goes to the radio only when it has no playlist yet: the home tab's
// programme, which the reader may have started meanwhile, is not replaced
// (nor restarted) by a tab the reader has not touched. Playing one of this
// queue's articles that the radio does not hold hands the queue over first.
class RadioScreenState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    // [{id, title, imageUrl, categoryName}] in the radio's order.
    Q_PROPERTY(QVariantList queue READ queueItems NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // Empty while there is no failure to show.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // [{id, name}] of the sections offered, most articles first.
    Q_PROPERTY(QVariantList categories READ categoryItems NOTIFY changed)
    // The chosen section's id; null (undefined in QML) for all sections.
    Q_PROPERTY(QVariant categoryId READ categoryIdVariant NOTIFY changed)
    Q_PROPERTY(bool loadingCategories READ loadingCategories NOTIFY changed)

public:
    static constexpr int kMaxCategories = 18;
    static constexpr int kQueueSize = 20;

    explicit RadioScreenState(QObject *parent = nullptr);

    const QList<Article> &queue() const { return m_queue; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    const QList<Term> &categories() const { return m_categories; }
    std::optional<qint64> categoryId() const { return m_categoryId; }
    bool loadingCategories() const { return m_loadingCategories; }

    // The radio fed by this screen: the shared one unless a test gives its own.
    RadioProvider *radio() const;
    void setRadio(RadioProvider *radio) { m_radio = radio; }

    // Both loads at once; the screen calls it once, when it is created.
    Q_INVOKABLE void init() { initTask(); }
    // Pull-to-refresh and the error view's retry.
    Q_INVOKABLE void reload() { loadQueueTask(); }
    // A queue tile's tap: that article from its start.
    Q_INVOKABLE void playArticle(qint64 id);
    // A section id, or null/undefined for all sections.
    Q_INVOKABLE void setCategory(const QVariant &id);

    QCoro::Task<void> initTask();
    QCoro::Task<void> loadCategoriesTask();
    // The reader's reload: the queue goes to the radio, and a playing radio
    // is heard from its first segment.
    QCoro::Task<void> loadQueueTask();
    QCoro::Task<void> setCategoryTask(std::optional<qint64> id);
    // The chosen section's name, or "راديو كيفورا" for all sections (or a
    // section no longer offered).
    QString selectedLabel() const;
    std::optional<Term> termForId(qint64 id) const;

signals:
    void changed();

private:
    enum class Handover { Always, IfNoPlaylist };
    QCoro::Task<void> loadQueue(Handover handover);
    Api *client() const;
    QVariantList queueItems() const;
    QVariantList categoryItems() const;
    QVariant categoryIdVariant() const;

    QList<Article> m_queue;
    bool m_loading = true;
    QString m_error;
    QList<Term> m_categories;
    std::optional<qint64> m_categoryId;
    bool m_loadingCategories = true;
    quint64 m_queueGeneration = 0;
    QPointer<RadioProvider> m_radio;
};
