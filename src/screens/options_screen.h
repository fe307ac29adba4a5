#pragma once

#include "models/notification_prefs.h"
#include "models/term.h"
#include "state/screen_state.h"

#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QCoroTask>

class NotificationProvider;

// The options screen's state: the site's sections for the picker, and the
// actions of its switches and editors. Preferences have no copy here: they
// are read from the shared NotificationProvider and every change goes
// through it at once, so closing the screen loses nothing.
class OptionsScreenState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool sound READ sound NOTIFY changed)
    Q_PROPERTY(bool autoRead READ autoRead NOTIFY changed)
    // Notifications on and nothing followed: every new article counts.
    Q_PROPERTY(bool showEverythingHint READ showEverythingHint NOTIFY changed)
    // [{id, name, selected}] in the order loaded; empty until loaded.
    Q_PROPERTY(QVariantList categories READ categoriesForQml NOTIFY changed)
    Q_PROPERTY(QStringList keywords READ keywords NOTIFY changed)
    Q_PROPERTY(QStringList hashtags READ hashtags NOTIFY changed)

public:
    explicit OptionsScreenState(QObject *parent = nullptr);

    // The shared poller unless a test hands in its own.
    NotificationProvider *provider() const;
    void setProvider(NotificationProvider *provider);

    NotificationPrefs prefs() const;
    bool enabled() const { return prefs().enabled; }
    bool sound() const { return prefs().sound; }
    bool autoRead() const { return prefs().autoRead; }
    bool showEverythingHint() const;
    const QList<Term> &categories() const { return m_categories; }
    QVariantList categoriesForQml() const;
    QStringList keywords() const { return prefs().keywords; }
    QStringList hashtags() const { return prefs().hashtags; }

    // Once per opening of the screen. A failure leaves the picker loading.
    Q_INVOKABLE void loadCategories() { loadCategoriesTask(); }
    QCoro::Task<void> loadCategoriesTask();

    // The main switch. Switching on goes through the permission request.
    Q_INVOKABLE void setEnabled(bool value) { setEnabledTask(value); }
    QCoro::Task<void> setEnabledTask(bool value);
    Q_INVOKABLE void setSound(bool value);
    Q_INVOKABLE void setAutoRead(bool value);
    // Follows a section (at the end of the list) or unfollows it.
    Q_INVOKABLE void toggleCategory(qint64 id);

    // What an editor's field submits: the typed text, trimmed, is added
    // unless it is empty or already listed (exact, case-sensitive). The
    // field is cleared whatever happens.
    Q_INVOKABLE void submitKeyword(const QString &typed);
    // As keywords, on the tag name: every "#" goes, so "#word" is "word".
    Q_INVOKABLE void submitHashtag(const QString &typed);
    // Removes every entry equal to the item.
    Q_INVOKABLE void removeKeyword(const QString &item);
    Q_INVOKABLE void removeHashtag(const QString &item);

    // The tag name stored for a typed hashtag.
    static QString hashtagName(const QString &typed);

signals:
    void changed();

private:
    void update(const NotificationPrefs &prefs);

    QPointer<NotificationProvider> m_provider;
    QMetaObject::Connection m_providerConnection;
    QList<Term> m_categories;
};
