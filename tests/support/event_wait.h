#pragma once

#include <QEventLoop>
#include <QTimer>

// As QTest::qWaitFor, but on a running event loop. qWaitFor sleeps between
// rounds of events, and Qt's audio decoder hands each piece of a clip
// between its threads and ours in a round of its own: under qWaitFor a
// short clip takes a second to decode instead of a few ms.
template<typename Condition>
bool waitOnEventLoop(Condition condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return condition();
}
