// Every icon name the views use has an outline to draw: the names written
// in the views, the tab icons in both styles and the share services' icons.
// A missing one draws nothing at all, and no window test can see that.

#include "screens/root_scaffold.h"
#include "widgets/icon_set.h"
#include "widgets/share_sheet.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void namesUsedExist_data();
    void namesUsedExist();
    void unknownNameWarns();
};

void TestIcons::namesUsedExist_data()
{
    QTest::addColumn<QString>("name");

    // Icon names in the views are written out whole, "<icon>_<style>".
    static const QRegularExpression literal(uR"re("([a-z0-9_]+_(?:outlined|round|filled))")re"_s);
    int views = 0;
    QDirIterator files(u":/Kivora"_s, {u"*.qml"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        ++views;
        const QString source = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &match : literal.globalMatch(source))
            QTest::addRow("%s: %s", qPrintable(file.fileName().section(u'/', -1)), qPrintable(match.captured(1)))
                << match.captured(1);
    }
    QVERIFY2(views > 20, "the views were not found among the resources");

    // The tab bar and the rail add the style to the destination's icon.
    for (const QVariant &destination : RootScaffoldState::destinations())
        for (const QString &style : {u"_outlined"_s, u"_round"_s}) {
            const QString name = destination.toMap().value(u"icon"_s).toString() + style;
            QTest::addRow("tab: %s", qPrintable(name)) << name;
        }
    ShareSheetState sheet;
    for (const QVariant &channel : sheet.channels()) {
        const QString name = channel.toMap().value(u"icon"_s).toString();
        if (!name.isEmpty()) // a service drawn as a letter
            QTest::addRow("share: %s", qPrintable(name)) << name;
    }
}

void TestIcons::namesUsedExist()
{
    QFETCH(QString, name);
    QVERIFY2(Icons::names().contains(name), qPrintable(u"no outline for \"%1\""_s.arg(name)));
    QVERIFY(!Icons::path(name).isEmpty());
}

void TestIcons::unknownNameWarns()
{
    QTest::ignoreMessage(QtWarningMsg, R"(Icons: no icon named "nothing_round")");
    QCOMPARE(Icons::path(u"nothing_round"_s), QString());
    // No name (an icon not chosen yet) is not a fault.
    QTest::failOnWarning(QRegularExpression(u"Icons:"_s));
    QCOMPARE(Icons::path(QString()), QString());
}

QTEST_GUILESS_MAIN(TestIcons)
#include "tst_icons.moc"
