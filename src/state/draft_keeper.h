#pragma once

#include <QObject>

// What the reader wrote and has not sent (a comment under an article, an
// article being composed) outlives the run: every holder of such text
// stores it when asked here, which happens at every quit, however it comes
// (the window closed, a shortcut, the desktop's media controls), and when
// the holder itself goes. The holder finds it again when it is next built.
class DraftKeeper : public QObject
{
    Q_OBJECT

public:
    static DraftKeeper *instance();

    // Every holder stores its draft now.
    void keepAll() { emit keepRequested(); }

signals:
    void keepRequested();

private:
    DraftKeeper();
};
