// Runs the Qt Quick tests in tests/quick against the app's own QML module,
// in a real window (Xvfb under scripts/test).

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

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
    }
};

QUICK_TEST_MAIN_WITH_SETUP(kivora_quick, QuickTestSetup)

#include "quick_main.moc"
