#include "widgets/first_frame.h"

void FirstFrame::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    disconnect(m_frame);
    m_window = window;
    emit windowChanged();
    if (!window || m_painted)
        return;
    // frameSwapped may come from the render thread: queued to this one.
    m_frame = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            disconnect(m_frame);
            if (m_painted)
                return;
            m_painted = true;
            emit paintedChanged();
        },
        Qt::QueuedConnection);
}
