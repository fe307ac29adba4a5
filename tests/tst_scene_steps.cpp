// The scene clock that the ticker and the carousel step on without a GPU:
// steps due on the same tick are made in one pass (so they share a frame),
// and the clock stops, waking nothing, once nobody steps on it.

#include "widgets/scene_steps.h"
#include "widgets/timed_tween.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <set>

class TestSceneSteps : public QObject
{
    Q_OBJECT

private slots:
    void stepsOfOneTickShareIt();
    void joinAndLeaveFromAStep();
    void tweenReachesItsEnd();
};

void TestSceneSteps::stepsOfOneTickShareIt()
{
    SceneSteps *clock = SceneSteps::instance();
    QObject ticker;
    QObject tween;
    std::set<quint64> tickerTicks;
    std::set<quint64> tweenTicks;
    // Alone, a step every third tick wakes the clock once per step.
    const quint64 wokenBefore = clock->wakeups();
    clock->join(&ticker, 3, [&] { tickerTicks.insert(clock->ticks()); });
    QTRY_VERIFY(tickerTicks.size() >= 3);
    QCOMPARE(clock->wakeups() - wokenBefore, quint64(tickerTicks.size()));
    tickerTicks.clear();

    clock->join(&tween, 1, [&] { tweenTicks.insert(clock->ticks()); });
    QVERIFY(clock->active());
    QTRY_VERIFY(tickerTicks.size() >= 4);
    clock->leave(&ticker);
    clock->leave(&tween);

    // Every third tick for the one, every tick for the other: each of the
    // first one's steps fell on a tick the other stepped on too.
    const quint64 first = *tickerTicks.begin();
    quint64 expected = first;
    for (quint64 tick : tickerTicks) {
        QCOMPARE(tick, expected);
        QVERIFY(tweenTicks.count(tick));
        expected += 3;
    }
    QTRY_VERIFY(!clock->active());
}

void TestSceneSteps::joinAndLeaveFromAStep()
{
    SceneSteps *clock = SceneSteps::instance();
    QObject leaver;
    auto gone = std::make_unique<QObject>();
    QObject late;
    int leaverSteps = 0;
    int goneSteps = 0;
    quint64 joinedAt = 0;
    quint64 lateFirst = 0;
    clock->join(gone.get(), 1, [&] { ++goneSteps; });
    clock->join(&leaver, 1, [&] {
        if (++leaverSteps == 1) {
            // Joined during a tick: its first step is on the next one.
            joinedAt = clock->ticks();
            clock->join(&late, 1, [&] {
                if (!lateFirst)
                    lateFirst = clock->ticks();
            });
            gone.reset();
        }
        clock->leave(&leaver);
    });
    QTRY_VERIFY(lateFirst != 0);
    QCOMPARE(leaverSteps, 1);
    QCOMPARE(lateFirst, joinedAt + 1);
    const int goneBefore = goneSteps;
    QTest::qWait(3 * SceneSteps::kTickMs);
    QCOMPARE(goneSteps, goneBefore); // a destroyed member is not called again
    QVERIFY(clock->joined(&late));
    clock->leave(&late);
    QVERIFY(!clock->joined(&late));
    QTRY_VERIFY(!clock->active());
}

void TestSceneSteps::tweenReachesItsEnd()
{
    TimedTween tween;
    tween.setProperty("duration", 120);
    QSignalSpy finished(&tween, &TimedTween::finished);
    tween.run(10, 250);
    QCOMPARE(tween.value(), 10.0); // the start is shown at once
    QVERIFY(tween.running());
    tween.setValue(99); // ignored while it runs
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(tween.value(), 250.0);
    QVERIFY(!tween.running());
    QTRY_VERIFY(!SceneSteps::instance()->active());

    // Stopped half way, it stays where it was.
    tween.setProperty("duration", 10000);
    tween.run(0, 100);
    QTRY_VERIFY(tween.value() > 0);
    tween.stop();
    const double at = tween.value();
    QTest::qWait(3 * SceneSteps::kTickMs);
    QCOMPARE(tween.value(), at);
    QCOMPARE(finished.count(), 1);
}

QTEST_GUILESS_MAIN(TestSceneSteps)
#include "tst_scene_steps.moc"
