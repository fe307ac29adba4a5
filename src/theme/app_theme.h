#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantAnimation>
#include <array>

class ThemeProvider;

// The two visual themes, light and dark: the colour roles of a Material 3
// scheme generated from the brand blue with the brand's own overrides, the
// page, bar and border colours, and the text scale. QML reads the theme in
// effect through the AppTheme singleton; a switch of brightness moves every
// colour to its new value over 200 ms, so bound views animate with it.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    // Whether drawn shapes (icons, spinners, the radio card) need a
    // multisampled layer for smooth edges: the OpenGL scene graph draws
    // them aliased; the software one smooths them itself, where a layer is
    // only an extra picture to paint and keep.
    Q_PROPERTY(bool shapeLayers READ shapeLayers CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor error READ error NOTIFY colorsChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY colorsChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY colorsChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY colorsChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY colorsChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY colorsChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor inverseOnSurface READ inverseOnSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY colorsChanged)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor barBackground READ barBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor border READ border NOTIFY colorsChanged)
    // Fixed colours: the brand blue in both themes, and the red of errors,
    // live and breaking items.
    Q_PROPERTY(QColor brand READ brand CONSTANT)
    Q_PROPERTY(QColor brandDeep READ brandDeep CONSTANT)
    Q_PROPERTY(QColor alert READ alert CONSTANT)
    // Text and marks drawn on the brand blue, on the red, or over a picture.
    Q_PROPERTY(QColor onBrand READ onBrand CONSTANT)
    Q_PROPERTY(QColor onBrandPressed READ onBrandPressed CONSTANT)
    // The article body's own: links, captions, highlighted text.
    Q_PROPERTY(QColor link READ link CONSTANT)
    Q_PROPERTY(QColor caption READ caption CONSTANT)
    Q_PROPERTY(QColor mark READ mark CONSTANT)
    Q_PROPERTY(QColor onMark READ onMark CONSTANT)
    // Behind a picture shown large, in both themes.
    Q_PROPERTY(QColor viewerBackdrop READ viewerBackdrop CONSTANT)
    // The headlines ticker's strip, a tint of the alert red (blue in dark).
    Q_PROPERTY(QColor tickerBackground READ tickerBackground NOTIFY darkChanged)
    // Families: Tajawal for running text and controls, Cairo for titles.
    Q_PROPERTY(QString textFamily READ textFamily CONSTANT)
    Q_PROPERTY(QString titleFamily READ titleFamily CONSTANT)
    // The Material 3 text scale, set in Tajawal.
    Q_PROPERTY(QFont displayLarge READ displayLarge CONSTANT)
    Q_PROPERTY(QFont displayMedium READ displayMedium CONSTANT)
    Q_PROPERTY(QFont displaySmall READ displaySmall CONSTANT)
    Q_PROPERTY(QFont headlineLarge READ headlineLarge CONSTANT)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(QFont labelMedium READ labelMedium CONSTANT)
    Q_PROPERTY(QFont labelSmall READ labelSmall CONSTANT)

public:
    enum Role {
        Primary,
        OnPrimary,
        PrimaryContainer,
        OnPrimaryContainer,
        Secondary,
        OnSecondary,
        SecondaryContainer,
        OnSecondaryContainer,
        Tertiary,
        OnTertiary,
        TertiaryContainer,
        OnTertiaryContainer,
        Error,
        OnError,
        ErrorContainer,
        OnErrorContainer,
        Surface,
        OnSurface,
        OnSurfaceVariant,
        SurfaceDim,
        SurfaceBright,
        SurfaceContainerLowest,
        SurfaceContainerLow,
        SurfaceContainer,
        SurfaceContainerHigh,
        SurfaceContainerHighest,
        Outline,
        OutlineVariant,
        Shadow,
        Scrim,
        InverseSurface,
        InverseOnSurface,
        InversePrimary,
        SurfaceTint,
        PageBackground,
        BarBackground,
        Border,
        RoleCount
    };
    Q_ENUM(Role)

    enum TextRole {
        DisplayLarge,
        DisplayMedium,
        DisplaySmall,
        HeadlineLarge,
        HeadlineMedium,
        HeadlineSmall,
        TitleLarge,
        TitleMedium,
        TitleSmall,
        BodyLarge,
        BodyMedium,
        BodySmall,
        LabelLarge,
        LabelMedium,
        LabelSmall
    };
    Q_ENUM(TextRole)

    // One complete theme.
    struct Data
    {
        bool dark = false;
        std::array<QColor, RoleCount> colors;
        QColor operator[](Role role) const { return colors[role]; }
    };

    static Data light() { return build(false); }
    static Data dark() { return build(true); }
    static Data build(bool dark);
    // The generated scheme alone, before the brand overrides.
    static Data generated(bool dark);

    // Follows `provider`: its brightness now, and every later switch.
    explicit AppTheme(ThemeProvider *provider, QObject *parent = nullptr);

    // The one instance QML sees, following AppScope's ThemeProvider.
    static AppTheme *instance();
    static AppTheme *create(QQmlEngine *, QJSEngine *);

    // Registers the packaged Cairo and Tajawal files and makes Tajawal the
    // application's default family. Idempotent; returns whether both
    // families are available.
    static bool loadFonts();
    static bool shapeLayers();

    bool isDark() const { return m_target.dark; }
    // The colour shown now: during a switch, between the old and new theme.
    Q_INVOKABLE QColor color(AppTheme::Role role) const;
    // Whether a switch is still moving the colours.
    bool isSwitching() const;

    QColor primary() const { return color(Primary); }
    QColor onPrimary() const { return color(OnPrimary); }
    QColor primaryContainer() const { return color(PrimaryContainer); }
    QColor onPrimaryContainer() const { return color(OnPrimaryContainer); }
    QColor secondary() const { return color(Secondary); }
    QColor onSecondary() const { return color(OnSecondary); }
    QColor secondaryContainer() const { return color(SecondaryContainer); }
    QColor onSecondaryContainer() const { return color(OnSecondaryContainer); }
    QColor tertiary() const { return color(Tertiary); }
    QColor onTertiary() const { return color(OnTertiary); }
    QColor tertiaryContainer() const { return color(TertiaryContainer); }
    QColor onTertiaryContainer() const { return color(OnTertiaryContainer); }
    QColor error() const { return color(Error); }
    QColor onError() const { return color(OnError); }
    QColor errorContainer() const { return color(ErrorContainer); }
    QColor onErrorContainer() const { return color(OnErrorContainer); }
    QColor surface() const { return color(Surface); }
    QColor onSurface() const { return color(OnSurface); }
    QColor onSurfaceVariant() const { return color(OnSurfaceVariant); }
    QColor surfaceDim() const { return color(SurfaceDim); }
    QColor surfaceBright() const { return color(SurfaceBright); }
    QColor surfaceContainerLowest() const { return color(SurfaceContainerLowest); }
    QColor surfaceContainerLow() const { return color(SurfaceContainerLow); }
    QColor surfaceContainer() const { return color(SurfaceContainer); }
    QColor surfaceContainerHigh() const { return color(SurfaceContainerHigh); }
    QColor surfaceContainerHighest() const { return color(SurfaceContainerHighest); }
    QColor outline() const { return color(Outline); }
    QColor outlineVariant() const { return color(OutlineVariant); }
    QColor shadow() const { return color(Shadow); }
    QColor scrim() const { return color(Scrim); }
    QColor inverseSurface() const { return color(InverseSurface); }
    QColor inverseOnSurface() const { return color(InverseOnSurface); }
    QColor inversePrimary() const { return color(InversePrimary); }
    QColor surfaceTint() const { return color(SurfaceTint); }
    QColor pageBackground() const { return color(PageBackground); }
    QColor barBackground() const { return color(BarBackground); }
    QColor border() const { return color(Border); }

    static QColor brand() { return QColor(0x1D4ED8); }
    static QColor brandDeep() { return QColor(0x1E3A8A); }
    static QColor alert() { return QColor(0xEF4444); }
    static QColor onBrand() { return QColor(0xFFFFFF); }
    static QColor onBrandPressed() { return QColor(0xE5E7EB); }
    static QColor link() { return brand(); }
    static QColor caption() { return QColor(0x6B7280); }
    static QColor mark() { return QColor(0xFDE68A); }
    static QColor onMark() { return QColor(0x1F2937); }
    static QColor viewerBackdrop() { return QColor::fromRgba(0xF2101114); }
    QColor tickerBackground() const { return isDark() ? QColor(0x111A2E) : QColor(0xFFF1F1); }
    static QString textFamily() { return QStringLiteral("Tajawal"); }
    static QString titleFamily() { return QStringLiteral("Cairo"); }

    static QFont textStyle(TextRole role);
    QFont displayLarge() const { return textStyle(DisplayLarge); }
    QFont displayMedium() const { return textStyle(DisplayMedium); }
    QFont displaySmall() const { return textStyle(DisplaySmall); }
    QFont headlineLarge() const { return textStyle(HeadlineLarge); }
    QFont headlineMedium() const { return textStyle(HeadlineMedium); }
    QFont headlineSmall() const { return textStyle(HeadlineSmall); }
    QFont titleLarge() const { return textStyle(TitleLarge); }
    QFont titleMedium() const { return textStyle(TitleMedium); }
    QFont titleSmall() const { return textStyle(TitleSmall); }
    QFont bodyLarge() const { return textStyle(BodyLarge); }
    QFont bodyMedium() const { return textStyle(BodyMedium); }
    QFont bodySmall() const { return textStyle(BodySmall); }
    QFont labelLarge() const { return textStyle(LabelLarge); }
    QFont labelMedium() const { return textStyle(LabelMedium); }
    QFont labelSmall() const { return textStyle(LabelSmall); }

    static constexpr int switchDurationMs = 200;

signals:
    void darkChanged();
    void colorsChanged();
    void switchFinished();

private:
    void follow();

    QPointer<ThemeProvider> m_provider;
    Data m_from;
    Data m_target;
    QVariantAnimation m_switch;
};
