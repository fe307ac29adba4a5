// Runs the Qt Quick tests in tests/quick against the app's own QML module,
// in a real window (Xvfb under scripts/test).

#include "models/article.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

// Records the views need, built from plain values: `Fixtures.article(id,
// title, category, picture)`; an empty category leaves the article without
// one, an empty picture address without a picture.
class QuickFixtures : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QVariant article(qint64 id, const QString &title, const QString &category = {},
                                 const QString &picture = {}) const
    {
        Article a;
        a.id = id;
        a.title = title;
        if (!picture.isEmpty())
            a.leadImageUrl = picture;
        a.date = QDateTime::currentDateTimeUtc().addSecs(-3600);
        if (!category.isEmpty()) {
            Term term;
            term.id = 1000 + id;
            term.name = category;
            term.taxonomy = QStringLiteral("category");
            a.terms = {term};
        }
        return QVariant::fromValue(a);
    }
};

class QuickTestSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Kivora"));
        QCoreApplication::setApplicationName(QStringLiteral("kivora-quick-tests"));
        QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        static QuickFixtures fixtures;
        qmlRegisterSingletonInstance("KivoraTest", 1, 0, "Fixtures", &fixtures);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(kivora_quick, QuickTestSetup)

#include "quick_main.moc"
