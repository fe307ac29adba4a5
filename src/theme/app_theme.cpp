/*
 * Builds the light and dark palettes and serves the colours and fonts in effect. A palette starts
 * from the generated scheme, and build() then lays the brand's colours over it. When the
 * provider's brightness changes, follow() keeps the colours on screen as the start, builds the new
 * palette as the target and runs an animation whose ticks emit colorsChanged. Bound views then
 * read color() again, which blends the two palettes while the animation runs and gives the target
 * otherwise.
 */
#include "theme/app_theme.h"

#include "state/theme_provider.h"

#include <QQuickWindow>

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {

#include "theme/schemes.inc"

constexpr QRgb kGeneratedLight[] = {KIVORA_SCHEME_LIGHT};
constexpr QRgb kGeneratedDark[] = {KIVORA_SCHEME_DARK};
static_assert(std::size(kGeneratedLight) == 34 && std::size(kGeneratedDark) == 34);
// Role values double as indexes into the generated arrays, so a role inserted before
// PageBackground would shift the colours; this stops the build instead.
static_assert(AppTheme::PageBackground == 34, "the generated roles come first, in the generator's order");

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    // Linear blend of each channel, alpha included: halfway through a switch from light to dark,
    // Primary's red goes from 29 towards 96 and stands at about 62.5.
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

} // namespace

AppTheme::Data AppTheme::generated(bool dark)
{
    Data data;
    data.dark = dark;
    const QRgb *scheme = dark ? kGeneratedDark : kGeneratedLight;
    for (int role = 0; role < PageBackground; ++role)
        data.colors[role] = QColor::fromRgba(scheme[role]);
    // These three have no generated entry, so they borrow a generated colour, which must already
    // be filled in by the loop above.
    data.colors[PageBackground] = data.colors[Surface];
    data.colors[BarBackground] = data.colors[Surface];
    data.colors[Border] = data.colors[OutlineVariant];
    return data;
}

AppTheme::Data AppTheme::build(bool dark)
{
    Data data = generated(dark);
    // The brand's own primary, surface and error; every other role stays as
    // generated, so containers keep the seed's darker hue in the dark theme.
    data.colors[Primary] = dark ? QColor(0x60A5FA) : QColor(0x1D4ED8);
    data.colors[Surface] = dark ? QColor(0x111A2E) : QColor(0xFFFFFF);
    data.colors[Error] = QColor(0xEF4444);
    // The page and bar hold copies of the generated Surface, which the new Surface above does not
    // reach, so they are set on their own.
    data.colors[PageBackground] = dark ? QColor(0x0B1220) : QColor(0xF5F6F8);
    data.colors[BarBackground] = dark ? QColor(0x0B1220) : QColor(0xFFFFFF);
    data.colors[Border] = dark ? QColor(0x24304A) : QColor(0xE6E8EC);
    return data;
}

AppTheme::AppTheme(ThemeProvider *provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
{
    const bool dark = provider && provider->isDark();
    // Both ends start equal, so the first colours appear without an animation.
    m_from = m_target = build(dark);
    m_switch.setStartValue(0.0);
    m_switch.setEndValue(1.0);
    m_switch.setDuration(switchDurationMs);
    connect(&m_switch, &QVariantAnimation::valueChanged, this, &AppTheme::colorsChanged);
    connect(&m_switch, &QVariantAnimation::finished, this, &AppTheme::switchFinished);
    if (provider)
        connect(provider, &ThemeProvider::darkChanged, this, &AppTheme::follow);
}

AppTheme *AppTheme::instance()
{
    static QPointer<AppTheme> theme;
    if (!theme) {
        ThemeProvider *provider = ThemeProvider::instance();
        // The provider is the parent, so the theme is deleted with it; the QPointer then reads
        // null and the next call makes a new one.
        theme = new AppTheme(provider, provider);
    }
    return theme;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    // Fonts are registered before QML gets the theme, so its first text can already use them.
    loadFonts();
    AppTheme *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void AppTheme::follow()
{
    const bool dark = m_provider && m_provider->isDark();
    // The provider also signals when the system's brightness changes under a fixed mode; the
    // brightness in effect is then the same and nothing needs to move.
    if (dark == m_target.dark)
        return;
    // Start from what is on screen, so that a switch back halfway through
    // turns around without a jump.
    Data shown = m_target;
    // Must run before m_target is replaced and the animation stopped, since color() reads both.
    for (int role = 0; role < RoleCount; ++role)
        shown.colors[role] = color(Role(role));
    m_from = shown;
    m_target = build(dark);
    // Restarts a running switch from 0 for the full duration; stop() does not emit finished, so an
    // interrupted switch sends no switchFinished of its own.
    m_switch.stop();
    m_switch.start();
    // isDark() already answers for the target here, while the colours are still at their old
    // values.
    emit darkChanged();
    emit colorsChanged();
}

bool AppTheme::isSwitching() const
{
    return m_switch.state() == QAbstractAnimation::Running;
}

QColor AppTheme::color(Role role) const
{
    if (role < 0 || role >= RoleCount)
        return {};
    if (!isSwitching())
        return m_target[role];
    return mix(m_from[role], m_target[role], m_switch.currentValue().toReal());
}

QFont AppTheme::textStyle(TextRole role)
{
    // The Material 3 scale: size in pixels and weight per role.
    struct Style
    {
        int size;
        int weight;
    };
    // One row per TextRole, in the enum's order: TitleMedium is 7, which gives 16 pixels at weight
    // 500.
    static constexpr Style styles[] = {
        {57, 400}, {45, 400}, {36, 400}, // display
        {32, 400}, {28, 400}, {24, 400}, // headline
        {22, 400}, {16, 500}, {14, 500}, // title
        {16, 400}, {14, 400}, {12, 400}, // body
        {14, 500}, {12, 500}, {11, 500}, // label
    };
    const Style style = styles[role];
    QFont font(textFamily());
    font.setPixelSize(style.size);
    font.setWeight(QFont::Weight(style.weight));
    return font;
}

bool AppTheme::loadFonts()
{
    // Registration runs once per process, but the families are looked up on every call, so the
    // result reflects what is available now.
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        const QDir fonts(QStringLiteral(":/assets/fonts"));
        for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        if (qGuiApp) {
            QFont font = QGuiApplication::font();
            font.setFamilies({textFamily()});
            QGuiApplication::setFont(font);
        }
    }
    const QStringList families = QFontDatabase::families();
    return families.contains(textFamily()) && families.contains(titleFamily());
}

bool AppTheme::shapeLayers()
{
    // Chosen before the first window; the user's QT_QUICK_BACKEND wins.
    static const bool layers = QQuickWindow::graphicsApi() != QSGRendererInterface::Software
        && QQuickWindow::sceneGraphBackend() != u"software"
        && qEnvironmentVariable("QT_QUICK_BACKEND") != u"software";
    return layers;
}
