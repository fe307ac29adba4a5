/*
 * Turns the switches and editors of the options screen into edits of the notification preferences,
 * and loads the sections for the picker. An edit takes the provider's current preferences, builds
 * a changed copy and hands it back to the provider. No edit emits changed() itself: the properties
 * refresh when the provider's own signal is relayed, so setProvider() has to keep that connection
 * current. The section list is the one piece of data held here.
 */
#include "screens/options_screen.h"

#include "state/app_scope.h"
#include "state/notification_provider.h"

OptionsScreenState::OptionsScreenState(QObject *parent)
    : ScreenState(parent)
{
    setProvider(AppScope::instance()->notifications());
}

NotificationProvider *OptionsScreenState::provider() const
{
    return m_provider;
}

void OptionsScreenState::setProvider(NotificationProvider *provider)
{
    // The old link goes first; otherwise a replaced provider would still refresh this screen.
    disconnect(m_providerConnection);
    m_provider = provider;
    if (provider)
        m_providerConnection = connect(provider, &NotificationProvider::changed, this, &OptionsScreenState::changed);
    emit changed();
}

NotificationPrefs OptionsScreenState::prefs() const
{
    // Without a provider, getters see default-constructed preferences and update() drops the
    // change.
    return m_provider ? m_provider->prefs() : NotificationPrefs();
}

bool OptionsScreenState::showEverythingHint() const
{
    const NotificationPrefs p = prefs();
    return p.enabled && p.watchesEverything();
}

QVariantList OptionsScreenState::categoriesForQml() const
{
    // One snapshot serves all the flags. A followed id that is not among the loaded sections gets
    // no entry.
    const QList<qint64> followed = prefs().categoryIds;
    QVariantList list;
    for (const Term &term : m_categories)
        list.append(QVariantMap{{QStringLiteral("id"), term.id},
                                {QStringLiteral("name"), term.name},
                                {QStringLiteral("selected"), followed.contains(term.id)}});
    return list;
}

QCoro::Task<void> OptionsScreenState::loadCategoriesTask()
{
    // The screen may close during the fetch, so members are touched only after this pointer is
    // checked.
    QPointer<OptionsScreenState> self(this);
    QList<Term> loaded;
    try {
        loaded = co_await api()->fetchCategories();
    } catch (...) {
        co_return; // the picker keeps saying it is loading
    }
    if (!self)
        co_return;
    m_categories = loaded;
    emit changed();
}

void OptionsScreenState::update(const NotificationPrefs &prefs)
{
    if (m_provider)
        m_provider->updatePrefs(prefs);
}

QCoro::Task<void> OptionsScreenState::setEnabledTask(bool value)
{
    // Nothing of this screen is used after the await below, so the permission request can outlast
    // it.
    QPointer<NotificationProvider> provider = m_provider;
    if (!provider)
        co_return;
    const NotificationPrefs next = provider->prefs().copyWith({.enabled = value});
    if (value)
        co_await provider->enableWithPermission(next);
    else
        provider->updatePrefs(next);
}

void OptionsScreenState::setSound(bool value)
{
    update(prefs().copyWith({.sound = value}));
}

void OptionsScreenState::setAutoRead(bool value)
{
    update(prefs().copyWith({.autoRead = value}));
}

void OptionsScreenState::toggleCategory(qint64 id)
{
    QList<qint64> ids = prefs().categoryIds;
    // With {4, 9} followed, toggling 9 leaves {4}, while toggling 7 gives {4, 9, 7}.
    const qsizetype at = ids.indexOf(id);
    if (at >= 0)
        ids.removeAt(at);
    else
        ids.append(id);
    update(prefs().copyWith({.categoryIds = ids}));
}

void OptionsScreenState::submitKeyword(const QString &typed)
{
    const QString keyword = typed.trimmed();
    const QStringList keywords = prefs().keywords;
    if (keyword.isEmpty() || keywords.contains(keyword))
        return;
    update(prefs().copyWith({.keywords = keywords + QStringList{keyword}}));
}

QString OptionsScreenState::hashtagName(const QString &typed)
{
    // The second trim catches space that stood behind the sign: "# word" becomes " word", then
    // "word".
    QString name = typed.trimmed();
    name.remove(u'#');
    return name.trimmed();
}

void OptionsScreenState::submitHashtag(const QString &typed)
{
    // Compared and kept without its "#", so that "#word" next to a listed
    // "word" adds no second chip and a lone "#" adds nothing.
    const QString name = hashtagName(typed);
    const QStringList hashtags = prefs().hashtags;
    if (name.isEmpty() || hashtags.contains(name))
        return;
    update(prefs().copyWith({.hashtags = hashtags + QStringList{name}}));
}

void OptionsScreenState::removeKeyword(const QString &item)
{
    QStringList keywords = prefs().keywords;
    keywords.removeAll(item);
    update(prefs().copyWith({.keywords = keywords}));
}

void OptionsScreenState::removeHashtag(const QString &item)
{
    QStringList hashtags = prefs().hashtags;
    // The match is exact, so the item must be the stored name: "#word" would leave an entry "word"
    // in place.
    hashtags.removeAll(item);
    update(prefs().copyWith({.hashtags = hashtags}));
}
