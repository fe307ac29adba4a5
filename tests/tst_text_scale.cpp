// Windows' text size as the app's scale factor: which stored percentages
// count, and the QT_SCALE_FACTOR that results beside the user's own.

#include "desktop/text_scale.h"

#include <QtTest>

// Feeds pairs of a user's factor and a stored percentage to TextScale::scaleFactorVariable and
// compares the bytes it returns. Each row of scaleFactor_data becomes one run of scaleFactor. An
// empty result also covers a user's factor standing alone, as with 2 at 100 %.
class TestTextScale : public QObject
{
    Q_OBJECT

private slots:
    void scaleFactor_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<qint64>("percent"); // -1: no value stored
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no value stored") << QByteArray() << qint64(-1) << QByteArray();
        QTest::newRow("100 % changes nothing") << QByteArray() << qint64(100) << QByteArray();
        QTest::newRow("150 %") << QByteArray() << qint64(150) << QByteArray("1.5");
        QTest::newRow("the largest, 225 %") << QByteArray() << qint64(225) << QByteArray("2.25");
        QTest::newRow("below the range") << QByteArray() << qint64(99) << QByteArray();
        QTest::newRow("above the range") << QByteArray() << qint64(226) << QByteArray();
        QTest::newRow("zero") << QByteArray() << qint64(0) << QByteArray();
        // 1.25 × 120 / 100 = 1.5; the result is compared as text, so 1.50 would fail.
        QTest::newRow("times the user's factor") << QByteArray("1.25") << qint64(120) << QByteArray("1.5");
        QTest::newRow("the user's factor alone at 100 %") << QByteArray("2") << qint64(100) << QByteArray();
        QTest::newRow("a user's factor that is no number") << QByteArray("big") << qint64(150) << QByteArray("1.5");
        QTest::newRow("a negative user's factor") << QByteArray("-2") << qint64(150) << QByteArray("1.5");
    }
    void scaleFactor()
    {
        QFETCH(QByteArray, user);
        QFETCH(qint64, percent);
        QFETCH(QByteArray, expected);
        // The column holds a plain number, so -1 turns into nullopt here, while 0 goes in as a
        // stored value and has to be rejected by the range.
        const std::optional<qint64> stored = percent < 0 ? std::nullopt : std::optional<qint64>(percent);
        QCOMPARE(TextScale::scaleFactorVariable(user, stored), expected);
    }
};

QTEST_GUILESS_MAIN(TestTextScale)
#include "tst_text_scale.moc"
