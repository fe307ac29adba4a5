#include "state/theme_provider.h"

#include "services/storage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#ifdef Q_OS_WIN
#include <QSettings>
#endif

ThemeProvider *ThemeProvider::instance()
{
    // Parented to the application, so it lives as long as the run.
    static QPointer<ThemeProvider> provider;
    if (!provider)
        provider = new ThemeProvider(QCoreApplication::instance());
    return provider;
}

ThemeProvider::ThemeProvider(QObject *parent)
    : QObject(parent)
    , m_mode(modeFrom(Storage::themeMode()))
    , m_systemDark(platformLooksDark())
{
    // The desktop announces a switch of its light/dark appearance as a
    // palette (or theme) change of the application.
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
}

bool ThemeProvider::isDark() const
{
    switch (m_mode) {
    case Light: return false;
    case Dark: return true;
    case System: break;
    }
    return m_systemDark;
}

void ThemeProvider::set(Mode mode)
{
    const bool wasDark = isDark();
    m_mode = mode;
    Storage::setThemeMode(nameOf(mode));
    emit changed();
    if (isDark() != wasDark)
        emit darkChanged();
}

ThemeProvider::Mode ThemeProvider::modeFrom(const QString &name)
{
    if (name == QLatin1String("light"))
        return Light;
    if (name == QLatin1String("dark"))
        return Dark;
    return System;
}

QString ThemeProvider::nameOf(Mode mode)
{
    switch (mode) {
    case Light: return QStringLiteral("light");
    case Dark: return QStringLiteral("dark");
    case System: break;
    }
    return QStringLiteral("system");
}

void ThemeProvider::setSystemDark(bool dark)
{
    if (m_systemDark == dark)
        return;
    m_systemDark = dark;
    emit darkChanged();
}

bool ThemeProvider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qGuiApp
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
        setSystemDark(platformLooksDark());
    return QObject::eventFilter(watched, event);
}

bool ThemeProvider::platformLooksDark()
{
    // Qt 6.4 has no public colour-scheme query; a dark desktop gives the
    // application a palette whose window text is lighter than its window.
#ifdef Q_OS_WIN
    // Windows keeps the apps' setting in the registry, and Qt 6.4 gives a
    // light palette whatever it says (desktop/windows/system_appearance.cpp
    // reports its changes).
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (light.isValid())
        return light.toInt() == 0;
#endif
    if (!qGuiApp)
        return false;
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness();
}
