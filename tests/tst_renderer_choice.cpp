// The scene graph the real program picks at start: the software one where
// the only OpenGL is a software rasterizer, the user's choice whenever one
// is set, and no OpenGL driver left loaded behind by the check. Runs the
// program on the test's display, pointed at an address where no site answers.

#include "desktop/renderer_choice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestRendererChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rasterizerNames_data();
    void rasterizerNames();
    void programChooses_data();
    void programChooses();

private:
    QTemporaryDir m_home;
};

void TestRendererChoice::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY2(QGuiApplication::platformName() != "offscreen"_L1 || qEnvironmentVariableIsSet("DISPLAY"),
             "needs a display");
}

void TestRendererChoice::rasterizerNames_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("softpipe") << "softpipe" << true;
    QTest::newRow("swrast") << "Mesa DRI swrast" << true;
    QTest::newRow("classic software rasterizer") << "Software Rasterizer" << true;
    QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
    QTest::newRow("AMD") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)" << false;
    QTest::newRow("virtual GPU") << "virgl (Intel(R) UHD Graphics)" << false;
}

void TestRendererChoice::rasterizerNames()
{
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QCOMPARE(RendererChoice::isSoftwareRasterizer(renderer), software);
}

void TestRendererChoice::programChooses_data()
{
#ifdef Q_OS_WIN
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("line"); // empty: the first DXGI adapter decides
    QTest::addColumn<bool>("glLoaded");
    QTest::newRow("the adapter") << QString() << QString() << false;
    QTest::newRow("the user's software") << u"software"_s << u"default (QT_QUICK_BACKEND=software set by the user"_s
                                         << false;
    return;
#endif
    const bool gpuNode = !QDir(u"/dev/dri"_s).entryList({u"renderD*"_s}, QDir::System).isEmpty();
    QTest::addColumn<QString>("backend"); // QT_QUICK_BACKEND, empty: unset
    QTest::addColumn<QString>("line");    // how the trace line starts
    QTest::addColumn<bool>("glLoaded");   // whether an OpenGL driver is in the process
    if (!gpuNode)
        QTest::newRow("no GPU: software") << QString() << u"software (no GPU render node"_s << false;
    QTest::newRow("the user's software") << u"software"_s << u"default (QT_QUICK_BACKEND=software set by the user"_s
                                         << false;
    if (!gpuNode) // Mesa draws OpenGL with llvmpipe here
        QTest::newRow("the user's OpenGL") << u"rhi"_s << u"default (QT_QUICK_BACKEND=rhi set by the user"_s << true;
}

void TestRendererChoice::programChooses()
{
    QFETCH(QString, backend);
    QFETCH(QString, line);
    QFETCH(bool, glLoaded);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
    env.insert(u"XDG_CACHE_HOME"_s, m_home.filePath(u"cache"_s));
#ifndef Q_OS_WIN
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
#endif
    env.insert(u"KIVORA_STARTUP_TRACE"_s, u"1"_s);
    env.insert(u"KIVORA_SITE_URL"_s, u"http://127.0.0.1:9"_s);
    env.remove(u"QSG_RHI_BACKEND"_s);
    if (backend.isEmpty())
        env.remove(u"QT_QUICK_BACKEND"_s);
    else
        env.insert(u"QT_QUICK_BACKEND"_s, backend);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KIVORA_BINARY), {});
    QVERIFY(program.waitForStarted());
    QByteArray err;
    const auto traced = [&](const QByteArray &milestone) {
        err += program.readAllStandardError();
        return err.contains("kivora-trace " + milestone + ' ');
    };
    QTRY_VERIFY_WITH_TIMEOUT(traced("first-frame"), 20000);

    QString chosen;
    for (const QByteArray &l : err.split('\n'))
        if (l.startsWith("kivora-trace renderer "))
            chosen = QString::fromUtf8(l).section(u' ', 3);
#ifdef Q_OS_WIN
    Q_UNUSED(glLoaded);
    program.kill();
    program.waitForFinished();
    // Direct3D, WARP's software or (under Wine) OpenGL, with the adapter named.
    QVERIFY2(line.isEmpty() ? chosen.contains(u"(adapter \""_s) : chosen.startsWith(line), qPrintable(chosen));
#else
    QVERIFY2(chosen.startsWith(line), qPrintable(chosen));

    // What the process has mapped once its first frame is shown: a Mesa
    // driver only when OpenGL draws.
    QFile maps(u"/proc/%1/maps"_s.arg(program.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    const bool driver = mapped.contains("_dri.so") || mapped.contains("libgallium") || mapped.contains("libLLVM");
    program.kill();
    program.waitForFinished();
    QCOMPARE(driver, glLoaded);
#endif
}

QTEST_MAIN(TestRendererChoice)
#include "tst_renderer_choice.moc"
