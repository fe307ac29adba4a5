#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <optional>

class QWindow;

// Where the main window was left: its normal (not maximised) frame and
// whether it was maximised. Stored as "x,y,width,height,maximised".
struct WindowPlacement
{
    QRect geometry;
    bool maximized = false;

    QString toText() const;
    // Nothing for text that is not five integers with a positive size.
    static std::optional<WindowPlacement> fromText(const QString &text);

    bool operator==(const WindowPlacement &) const = default;
};

// `geometry` put back on a screen that is there now: on the screen whose
// available area holds most of it (the first, the primary, when none holds
// any), no larger than that area and moved inside it.
QRect placedOnScreens(const QRect &geometry, const QList<QRect> &availableAreas);

// Puts a window where it was left at the last run, on a visible screen, and
// follows where it goes; save() stores that for the next run.
class WindowPlacementKeeper : public QObject
{
    Q_OBJECT

public:
    explicit WindowPlacementKeeper(QWindow *window, QObject *parent = nullptr);

    // Applies the stored placement, if there is one.
    void restore();
    // Stores the window's placement now.
    void save() const;

private:
    void follow();

    QPointer<QWindow> m_window;
    QRect m_normal; // the frame while neither maximised nor minimised
};
