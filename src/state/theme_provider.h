#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The reader's choice between the light theme, the dark theme and following
// the system, kept under "theme_mode". One for the run
// (instance()), which QML reads as AppScope.theme.
class ThemeProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The one ThemeProvider is AppScope.theme")
    Q_PROPERTY(Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(QString modeName READ modeName NOTIFY changed)
    // The brightness in effect: the chosen one, or the system's in System mode.
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(bool systemDark READ systemDark NOTIFY darkChanged)

public:
    enum Mode { System, Light, Dark };
    Q_ENUM(Mode)

    // Reads the stored mode (the preferences store must be open); does not notify.
    explicit ThemeProvider(QObject *parent = nullptr);
    // The app's one, created on first use (the preferences store must be
    // open by then: it reads the stored mode).
    static ThemeProvider *instance();

    Mode mode() const { return m_mode; }
    QString modeName() const { return nameOf(m_mode); }
    bool isDark() const;
    bool systemDark() const { return m_systemDark; }

    // Sets and stores the mode, then notifies, even when it did not change.
    Q_INVOKABLE void set(ThemeProvider::Mode mode);

    // Stored texts: "light" and "dark" name those modes, anything else is System.
    static Mode modeFrom(const QString &name);
    static QString nameOf(Mode mode);

    // The platform's light or dark appearance; normally followed by itself
    // through palette changes. Tests set it to stand in for the desktop.
    void setSystemDark(bool dark);

signals:
    void changed();
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool platformLooksDark();

    Mode m_mode = System;
    bool m_systemDark = false;
};
