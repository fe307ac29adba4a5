#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRectF>

// The strike-through and underline of a body text, drawn over it from its
// own layout. The text engine puts these lines where the font's tables say,
// and the body's face says a strike line sits barely above the baseline:
// it reads as an underline in Latin and disappears into the joins of
// Arabic. Here a strike line crosses the middle of the x-height of the face
// each piece is set in, and an underline runs just under the baseline, on
// every line a run takes and in either direction.
//
// It lies over a rich-text Text (`target`) whose markup names the runs in
// its title (see ArticleContent::markup). It reads the text's laid-out
// document again only when the text, its size or its look change.
class TextLines : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    // How many lines are drawn (one per line of text a run takes).
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit TextLines(QQuickItem *parent = nullptr);

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    int count() const { return int(m_lines.size()); }

signals:
    void targetChanged();
    void countChanged();

protected:
    void componentComplete() override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private slots:
    void relayout();

private:
    struct Line
    {
        QRectF rect;
        QColor color;
        qreal baseline = 0;
        bool under = false; // an underline, else a strike line
        friend bool operator==(const Line &, const Line &) = default;
    };

    QList<Line> measure() const;

    QPointer<QQuickItem> m_target;
    QList<Line> m_lines;
    bool m_changed = false;
    qreal m_shift = 0; // moves the lines onto the window's pixel rows
};
