// The theme choice and the themes: the stored mode and how it reads back,
// notifications, following the system, the brand overrides on the generated
// scheme, the animated switch, and the packaged typefaces.

#include "private_storage.h"
#include "services/storage.h"
#include "state/theme_provider.h"
#include "theme/app_theme.h"
#include "utils/coro.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#ifdef Q_OS_WIN
#include "desktop/system_appearance.h"

#include <QScopeGuard>
#include <QSettings>
#include <QWindow>

#include <windows.h>
#endif

using namespace Qt::StringLiterals;

// Drives ThemeProvider, Storage and AppTheme together: a mode goes in through set() or as stored
// text, the provider works out whether that means dark, and AppTheme moves its colours to match.
// Storage is shared by the whole process, so init() gives each test function and data row an empty
// one, and reopen() stands in for a restart. Tests of the stored mode write the text before they
// construct a provider, which then reports that mode without a set(). The palette tests call
// AppTheme's static functions and need no provider.
class TestThemeProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void storedMode_data();
    void storedMode();
    void setStoresNotifiesAndSurvivesARestart();
    void followsTheSystemOnlyInSystemMode();
    void followsWindowsWhileRunning();

    void brandOverrides_data();
    void brandOverrides();
    void otherRolesStayAsGenerated();
    void switchAnimatesToTheNewTheme();

    void typefaces_data();
    void typefaces();

private:
    void reopen();
    PrivateStorage m_storage;
};

void TestThemeProvider::initTestCase()
{
    QVERIFY(m_storage.open(QStringLiteral("Kivora theme tests")));
}

void TestThemeProvider::init()
{
    // Runs before each test function and each data row. The store is closed before its file goes,
    // so the init() after it finds no earlier test's mode on disk.
    Storage::close();
    QFile::remove(m_storage.filePath(QStringLiteral("Kivora/kivora.conf")));
    blockingWait(Storage::init());
}

void TestThemeProvider::reopen()
{
    // Flushed before closing so that the mode just set is in the file the next init() reads;
    // blockingWait holds the test until each step is done.
    blockingWait(Storage::flush());
    Storage::close();
    blockingWait(Storage::init());
}

void TestThemeProvider::storedMode_data()
{
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<ThemeProvider::Mode>("mode");
    QTest::newRow("nothing stored") << QString() << ThemeProvider::System;
    QTest::newRow("light") << "light" << ThemeProvider::Light;
    QTest::newRow("dark") << "dark" << ThemeProvider::Dark;
    QTest::newRow("system") << "system" << ThemeProvider::System;
    QTest::newRow("unknown text") << "sepia" << ThemeProvider::System;
    // The match is exact, so a capital letter makes the text unknown and the mode falls back to
    // System.
    QTest::newRow("other case") << "Dark" << ThemeProvider::System;
}

void TestThemeProvider::storedMode()
{
    QFETCH(QString, stored);
    QFETCH(ThemeProvider::Mode, mode);
    // Without this check the empty string itself would be stored, and the row would no longer
    // cover a store with no mode in it.
    if (!stored.isEmpty())
        Storage::setThemeMode(stored);
    reopen();
    ThemeProvider provider;
    QCOMPARE(provider.mode(), mode);
}

void TestThemeProvider::setStoresNotifiesAndSurvivesARestart()
{
    {
        // The braces end this provider before reopen() closes the store, so the next one has to
        // get its mode from what was stored.
        ThemeProvider provider;
        QSignalSpy changed(&provider, &ThemeProvider::changed);
        provider.set(ThemeProvider::Dark);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Storage::themeMode(), QStringLiteral("dark"));
        // Setting the same mode again still notifies.
        provider.set(ThemeProvider::Dark);
        QCOMPARE(changed.count(), 2);
        QVERIFY(provider.isDark());
    }
    reopen();
    {
        ThemeProvider provider;
        QCOMPARE(provider.mode(), ThemeProvider::Dark);
        provider.set(ThemeProvider::System);
    }
    reopen();
    // The file held dark until the set() above, so reading system shows that the later write
    // replaced it and was not lost.
    QCOMPARE(Storage::themeMode(), QStringLiteral("system"));
    {
        ThemeProvider provider;
        provider.set(ThemeProvider::Light);
        QCOMPARE(Storage::themeMode(), QStringLiteral("light"));
    }
}

void TestThemeProvider::followsTheSystemOnlyInSystemMode()
{
    ThemeProvider provider;
    // Sets a known light start before the spy is attached, so the counts below don't depend on the
    // desktop the test runs on.
    provider.setSystemDark(false);
    QSignalSpy dark(&provider, &ThemeProvider::darkChanged);

    provider.setSystemDark(true);
    QVERIFY(provider.isDark());
    QCOMPARE(dark.count(), 1);

    provider.set(ThemeProvider::Light);
    QVERIFY(!provider.isDark());
    QCOMPARE(dark.count(), 2);
    provider.set(ThemeProvider::Light); // no change of brightness
    QCOMPARE(dark.count(), 2);

    provider.set(ThemeProvider::System);
    // The dark value reported before the switch to Light still counts on the return to System,
    // with no new setSystemDark() call.
    QVERIFY(provider.isDark());
    provider.setSystemDark(false);
    QVERIFY(!provider.isDark());
    provider.set(ThemeProvider::Dark);
    QVERIFY(provider.isDark());
}

// Windows' "apps use light theme", switched while the app runs: the theme in
// "system" mode follows once the desktop announces it to the windows. The
// setting is the prefix's own under Wine, so the harness runs this alone.
void TestThemeProvider::followsWindowsWhileRunning()
{
#ifdef Q_OS_WIN
    QSettings personalize(
        u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s,
        QSettings::NativeFormat);
    const QVariant before = personalize.value(u"AppsUseLightTheme"_s);
    // A failed QVERIFY returns from the function, so the restore sits in a guard that runs on
    // every way out of it. A value that was absent before is removed again, not written as a
    // default.
    const auto restore = qScopeGuard([&] {
        if (before.isValid())
            personalize.setValue(u"AppsUseLightTheme"_s, before);
        else
            personalize.remove(u"AppsUseLightTheme"_s);
        personalize.sync();
    });
    personalize.setValue(u"AppsUseLightTheme"_s, 1);
    personalize.sync();

    QObject watch;
    followSystemAppearance(&watch);
    ThemeProvider provider;
    provider.set(ThemeProvider::System);
    QVERIFY(!provider.isDark());
    QWindow window;
    window.create();
    // Sent, not posted: the window's procedure has run, and the theme's
    // event is posted, once SendMessageW returns.
    const auto announce = [&](const wchar_t *what) {
        SendMessageW(reinterpret_cast<HWND>(window.winId()), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(what));
        QCoreApplication::sendPostedEvents();
    };
    QSignalSpy dark(&provider, &ThemeProvider::darkChanged);

    personalize.setValue(u"AppsUseLightTheme"_s, 0);
    personalize.sync();
    announce(L"ImmersiveColorSet");
    QVERIFY(provider.isDark());
    QCOMPARE(dark.count(), 1);

    // Back to light: only the setting's own announcement is read.
    personalize.setValue(u"AppsUseLightTheme"_s, 1);
    personalize.sync();
    // The setting already says light, yet the theme must stay dark: a change announced under
    // another name may not trigger a read. The next announcement then gives the second
    // darkChanged.
    announce(L"intl");
    QVERIFY(provider.isDark());
    announce(L"ImmersiveColorSet");
    QVERIFY(!provider.isDark());
    QCOMPARE(dark.count(), 2);

    // The reader's own choice stands whatever the desktop says.
    provider.set(ThemeProvider::Light);
    personalize.setValue(u"AppsUseLightTheme"_s, 0);
    personalize.sync();
    announce(L"ImmersiveColorSet");
    QVERIFY(!provider.isDark());
#else
    QSKIP("Windows' own light/dark setting");
#endif
}

void TestThemeProvider::brandOverrides_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<AppTheme::Role>("role");
    QTest::addColumn<QColor>("expected");

    // The colours are written as RRGGBB without alpha; QColor's constructor from QRgb ignores
    // alpha and makes them opaque. Six entries give twelve rows, named like "light primary".
    const struct
    {
        AppTheme::Role role;
        const char *name;
        QRgb light;
        QRgb dark;
    } rows[] = {
        {AppTheme::Primary, "primary", 0x1D4ED8, 0x60A5FA},
        {AppTheme::Surface, "surface", 0xFFFFFF, 0x111A2E},
        {AppTheme::Error, "error", 0xEF4444, 0xEF4444},
        {AppTheme::PageBackground, "page background", 0xF5F6F8, 0x0B1220},
        {AppTheme::BarBackground, "bar background", 0xFFFFFF, 0x0B1220},
        {AppTheme::Border, "card border and divider", 0xE6E8EC, 0x24304A},
    };
    for (const auto &row : rows) {
        QTest::addRow("light %s", row.name) << false << row.role << QColor(row.light);
        QTest::addRow("dark %s", row.name) << true << row.role << QColor(row.dark);
    }
}

void TestThemeProvider::brandOverrides()
{
    QFETCH(bool, dark);
    QFETCH(AppTheme::Role, role);
    QFETCH(QColor, expected);
    const AppTheme::Data theme = dark ? AppTheme::dark() : AppTheme::light();
    QCOMPARE(theme.dark, dark);
    QCOMPARE(theme[role], expected);
}

void TestThemeProvider::otherRolesStayAsGenerated()
{
    // The same six roles as in brandOverrides_data(); a role newly overridden in build() has to
    // join both, or the comparison below fails for it.
    const QList<AppTheme::Role> overridden = {AppTheme::Primary,        AppTheme::Surface,       AppTheme::Error,
                                              AppTheme::PageBackground, AppTheme::BarBackground, AppTheme::Border};
    for (bool dark : {false, true}) {
        const AppTheme::Data built = AppTheme::build(dark);
        const AppTheme::Data generated = AppTheme::generated(dark);
        for (int role = 0; role < AppTheme::RoleCount; ++role) {
            if (overridden.contains(AppTheme::Role(role)))
                continue;
            QVERIFY2(built[AppTheme::Role(role)] == generated[AppTheme::Role(role)],
                     qPrintable(QStringLiteral("%1 role %2").arg(dark ? "dark" : "light").arg(role)));
        }
        // The generated scheme is the seed's: its primary keeps the blue hue
        // (the overridden dark primary is a lighter sky blue).
        QVERIFY(qAbs(generated[AppTheme::PrimaryContainer].hslHue() - QColor(0x1D4ED8).hslHue()) < 20);
        // Primary is skipped by the loop above, so this checks that the override really replaced
        // the generated colour in both themes.
        QVERIFY(generated[AppTheme::Primary] != built[AppTheme::Primary]);
        // Text on the surfaces reads: dark on light, light on dark.
        QCOMPARE(built[AppTheme::OnSurface].lightness() < built[AppTheme::Surface].lightness(), !dark);
    }
}

void TestThemeProvider::switchAnimatesToTheNewTheme()
{
    Storage::setThemeMode(QStringLiteral("light"));
    ThemeProvider provider;
    AppTheme theme(&provider);
    QVERIFY(!theme.isDark());
    QCOMPARE(theme.surface(), QColor(0xFFFFFF));

    QSignalSpy finished(&theme, &AppTheme::switchFinished);
    QSignalSpy colors(&theme, &AppTheme::colorsChanged);
    provider.set(ThemeProvider::Dark);
    QVERIFY(theme.isDark());
    // Not at once: the colours start where they were and move.
    QVERIFY(theme.isSwitching());
    QCOMPARE(theme.surface(), QColor(0xFFFFFF));
    // wait() runs the event loop the animation needs and returns at the signal, or fails after
    // 2000 ms.
    QVERIFY(finished.wait(2000));
    // A plain jump would announce the colours once; more than two announcements mean steps in
    // between. The exact number depends on timing, so only a lower bound is checked.
    QVERIFY(colors.count() > 2);
    for (int role = 0; role < AppTheme::RoleCount; ++role)
        QCOMPARE(theme.color(AppTheme::Role(role)), AppTheme::dark()[AppTheme::Role(role)]);

    // A mode that keeps the brightness moves nothing.
    colors.clear();
    // The provider still emits changed here, as setStoresNotifiesAndSurvivesARestart() shows, but
    // the brightness stays dark, so no switch may start.
    provider.set(ThemeProvider::Dark);
    QVERIFY(!theme.isSwitching());
    QCOMPARE(colors.count(), 0);
}

void TestThemeProvider::typefaces_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");
    QTest::newRow("Tajawal regular") << "Tajawal" << 400;
    QTest::newRow("Tajawal medium") << "Tajawal" << 500;
    QTest::newRow("Tajawal bold") << "Tajawal" << 700;
    QTest::newRow("Tajawal extra bold") << "Tajawal" << 800;
    QTest::newRow("Cairo bold") << "Cairo" << 700;
    QTest::newRow("Cairo extra bold") << "Cairo" << 800;
}

void TestThemeProvider::typefaces()
{
    QFETCH(QString, family);
    QFETCH(int, weight);
    // Called once per data row, so it has to return true on repeated calls in one process too.
    QVERIFY(AppTheme::loadFonts());
    QFont font(family);
    font.setPixelSize(20);
    font.setWeight(QFont::Weight(weight));
    // QFontInfo describes the font Qt matched, not the one requested, so a missing family or
    // weight shows up as the substitute's.
    const QFontInfo info(font);
    QCOMPARE(info.family(), family);
    QCOMPARE(info.weight(), weight);
    // The text scale and the application's default text use Tajawal.
    QCOMPARE(AppTheme::textStyle(AppTheme::BodyLarge).family(), QStringLiteral("Tajawal"));
    QCOMPARE(AppTheme::textStyle(AppTheme::BodyLarge).pixelSize(), 16);
    QCOMPARE(AppTheme::textStyle(AppTheme::LabelSmall).pixelSize(), 11);
    QCOMPARE(QFontInfo(QGuiApplication::font()).family(), QStringLiteral("Tajawal"));
}

QTEST_MAIN(TestThemeProvider)
#include "tst_theme_provider.moc"
