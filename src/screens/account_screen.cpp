/*
 * Supplies the account tab with an avatar letter, fixed texts, the component list and a way to
 * open the site. Everything here is static and keeps no state; the texts and the list are read as
 * constant properties, so they must not change during a run.
 */
#include "screens/account_screen.h"

#include "state/app_scope.h"
#include "utils/format.h"
#include "utils/url_launcher.h"

AccountScreenState::AccountScreenState(QObject *parent)
    : QObject(parent)
{
}

QString AccountScreenState::initialOf(const QString &name)
{
    const QString trimmed = trimWhiteSpace(name);
    // A name of spaces alone counts as empty too, and gets the question mark.
    if (trimmed.isEmpty())
        return QStringLiteral("؟");
    // QString counts UTF-16 units, and a character outside the basic plane takes two. Cutting
    // after one would leave half a character, so a leading surrogate pair is kept whole; an Arabic
    // or Latin letter gives length 1.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length);
}

QString AccountScreenState::appName()
{
    return QStringLiteral("كيفورا");
}

QString AccountScreenState::version()
{
    return QStringLiteral("1.0.0");
}

QString AccountScreenState::slogan()
{
    return QStringLiteral("أخبارك بالعربية، مقروءةً ومسموعة.");
}

QString AccountScreenState::aboutLine()
{
    return QStringLiteral("تطبيق كيفورا للأخبار العربية — يعمل على نظام واحد من البيانات مع الموقع.");
}

QVariantList AccountScreenState::licences()
{
    struct Component
    {
        const char *name;
        const char *licence;
        const char *url;
    };
    static const Component components[] = {
        {"Qt", "GNU LGPL v3", "https://www.qt.io/licensing/"},
        {"QCoro", "MIT", "https://github.com/qcoro/qcoro"},
        {"QtKeychain", "BSD 3-Clause", "https://github.com/frankosterfeld/qtkeychain"},
        {"nlohmann/json", "MIT", "https://github.com/nlohmann/json"},
        {"gumbo", "Apache 2.0", "https://github.com/google/gumbo-parser"},
        {"Cairo", "SIL Open Font License 1.1", "https://fonts.google.com/specimen/Cairo"},
        {"Tajawal", "SIL Open Font License 1.1", "https://fonts.google.com/specimen/Tajawal"},
        {"Material Design Icons", "Apache 2.0", "https://github.com/google/material-design-icons"},
    };
    QVariantList list;
    // fromLatin1 turns each byte into one character, so the table's texts must stay plain ASCII.
    for (const Component &c : components)
        list.append(QVariantMap{{QStringLiteral("name"), QString::fromLatin1(c.name)},
                                {QStringLiteral("licence"), QString::fromLatin1(c.licence)},
                                {QStringLiteral("url"), QString::fromLatin1(c.url)}});
    return list;
}

void AccountScreenState::openSite()
{
    UrlLauncher::instance()->open(AppScope::instance()->siteUrl());
}
