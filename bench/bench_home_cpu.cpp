// What the home tab costs the processor while the reader does nothing: the
// whole app against the local site in a real window, with the process's CPU
// time (user + system) and the frames drawn measured over a stretch of idle
// time in each situation:
//
//   - the home tab shown, the headlines ticker running;
//   - the ticker alone (the carousel stopped), neither, the carousel alone;
//   - another tab (search) shown: the ticker and its pulse are out of sight;
//   - the window hidden.
//
//   bench/bench_home_cpu.sh [seconds]   (or build/bench/bench_home_cpu with
//   KIVORA_SITE_URL and a display set; default 10 s per situation)
//
// The figures are CPU time over wall time, so 100 % is one core busy. Under
// Xvfb the scene is drawn by a software renderer, which makes every frame
// far dearer than on a real GPU: what matters is the difference between the
// situations, and that a tab out of sight costs next to nothing.

#include "app_window.h"
#include "private_storage.h"
#include "services/api.h"
#include "state/app_scope.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

Q_IMPORT_QML_PLUGIN(KivoraPlugin)

using namespace Qt::StringLiterals;

namespace {

// The process's CPU time so far, user and system, in microseconds.
qint64 cpuTimeUs()
{
#if defined(Q_OS_UNIX)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto us = [](const timeval &t) { return qint64(t.tv_sec) * 1'000'000 + t.tv_usec; };
    return us(usage.ru_utime) + us(usage.ru_stime);
#elif defined(Q_OS_WIN)
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto us = [](const FILETIME &t) { return qint64((quint64(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10); };
    return us(kernel) + us(user);
#else
    return 0;
#endif
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        spin(20);
    }
    return true;
}

struct Sample
{
    double cpuPercent = 0;
    double framesPerSecond = 0;
};

Sample measure(QQuickWindow *window, int seconds)
{
    int frames = 0;
    const auto connection = QObject::connect(
        window, &QQuickWindow::afterRendering, window, [&frames] { ++frames; }, Qt::DirectConnection);
    QElapsedTimer wall;
    const qint64 cpuBefore = cpuTimeUs();
    wall.start();
    spin(seconds * 1000);
    const qint64 cpu = cpuTimeUs() - cpuBefore;
    const qint64 wallUs = wall.nsecsElapsed() / 1000;
    QObject::disconnect(connection);
    return {100.0 * double(cpu) / double(wallUs), 1e6 * frames / double(wallUs)};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    const QString site = qEnvironmentVariable("KIVORA_SITE_URL");
    if (site.isEmpty()) {
        std::fprintf(stderr, "KIVORA_SITE_URL is not set (eval \"$(scripts/site env)\")\n");
        return 2;
    }

    // A private preferences store: nothing dismissed, the light theme.
    PrivateStorage storage;
    const QString missing = AppWindow::prepare();
    if (!storage.open(u"Kivora bench"_s) || !missing.isEmpty()) {
        std::fprintf(stderr, "cannot set up: %s\n", qPrintable(missing));
        return 2;
    }
    Api api{QUrl(site)};
    AppScope::instance()->setApi(&api);

    AppWindow view;
    QQuickWindow *window = view.load(1100, 760);
    if (!window) {
        std::fprintf(stderr, "the app's window did not load\n");
        return 1;
    }
    if (!spinUntil([&] { return view.find(u"homeList"_s) != nullptr; }, 30000)) {
        std::fprintf(stderr, "the home tab did not load from %s\n", qPrintable(site));
        return 1;
    }
    QQuickItem *ticker = view.find(u"headlinesTicker"_s);
    QObject *scaffold = view.tabs();
    if (!ticker || !scaffold) {
        std::fprintf(stderr, "the ticker or the tabs are missing\n");
        return 1;
    }
    // Pictures, fades and the first slide settle before anything is measured.
    view.settle();

    const auto row = [](const char *situation, const Sample &s) {
        std::printf("| %-44s | %7.1f %% | %7.1f |\n", situation, s.cpuPercent, s.framesPerSecond);
        std::fflush(stdout);
    };
    std::printf("Home tab, idle, %d s per situation, window 1100x760 (%s)\n\n", seconds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("| %-44s | %9s | %7s |\n", "Situation", "CPU", "frames/s");
    std::printf("|%s|%s|%s|\n", QByteArray(46, '-').constData(), QByteArray(11, '-').constData(),
                QByteArray(9, '-').constData());

    // The tabs out of sight are built a moment after the first frame, and
    // the rows beyond the edge fetch their pictures: not the home at rest.
    spin(5000);
    row("home tab, ticker running", measure(window, seconds));

    QQuickItem *carousel = view.find(u"galleryCarousel"_s);
    if (carousel) {
        carousel->setProperty("_autoplay", false);
        spin(1000); // a slide under way ends
        row("ticker alone (carousel stopped)", measure(window, seconds));
    }
    ticker->setVisible(false);
    spin(500);
    row("neither (ticker away, carousel stopped)", measure(window, seconds));
    if (carousel) {
        carousel->setProperty("_autoplay", true);
        row("carousel alone (ticker away)", measure(window, seconds));
    }
    ticker->setVisible(true);

    QMetaObject::invokeMethod(scaffold, "select", Q_ARG(int, 3));
    spin(1000); // the tab switch
    row("search tab shown (home out of sight)", measure(window, seconds));

    QMetaObject::invokeMethod(scaffold, "select", Q_ARG(int, 0));
    spin(500);
    window->hide();
    spin(500);
    row("window hidden", measure(window, seconds));
    return 0;
}
