/*
 * Decides whether Qt Quick draws with its software renderer, with OpenGL or with its default, in
 * two steps that share the members of RendererChoice. The first step settles the verdict at once
 * from the environment, a missing render node or the Windows probe, or on Linux forks a child that
 * asks EGL for the renderer's name and writes it to a pipe. The second step reads that pipe within
 * a time limit, reaps the child, turns the name into a verdict and applies it to QQuickWindow. A
 * verdict settled early skips the pipe and is only applied and noted.
 */
#include "desktop/renderer_choice.h"

#include "utils/startup_trace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSGRendererInterface>

#ifdef Q_OS_WIN
#include "desktop/windows/renderer_probe.h"
#endif

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#endif

namespace {

#ifdef Q_OS_LINUX
// The EGL calls the probe needs, looked up at run time: the app itself does
// not link EGL, and the child that loads it exits right after.
using EGLDisplay = void *;
using EGLContext = void *;
using EGLConfig = void *;
using EGLBoolean = unsigned int;
using EGLint = int32_t;
// Spelled out here because no EGL or GL header is included.
constexpr EGLint kEglNone = 0x3038;
constexpr EGLint kEglExtensions = 0x3055;
constexpr EGLint kEglRenderableType = 0x3040;
constexpr EGLint kEglOpenGlBit = 0x0008;
constexpr EGLint kEglSurfaceType = 0x3033;
constexpr unsigned kEglOpenGlApi = 0x30A2;
constexpr EGLint kEglPlatformSurfacelessMesa = 0x31DD;
constexpr unsigned kGlRenderer = 0x1F01;

// In the child: the OpenGL renderer's name, or empty. Uses a surfaceless
// context, so it needs no window and works under X11 and Wayland alike.
std::string probeRenderer()
{
    void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!egl)
        return {};
    auto sym = [egl](const char *name) { return dlsym(egl, name); };
    auto getProc = reinterpret_cast<void *(*)(const char *)>(sym("eglGetProcAddress"));
    auto queryString = reinterpret_cast<const char *(*)(EGLDisplay, EGLint)>(sym("eglQueryString"));
    auto getDisplay = reinterpret_cast<EGLDisplay (*)(void *)>(sym("eglGetDisplay"));
    auto initialize = reinterpret_cast<EGLBoolean (*)(EGLDisplay, EGLint *, EGLint *)>(sym("eglInitialize"));
    auto bindApi = reinterpret_cast<EGLBoolean (*)(unsigned)>(sym("eglBindAPI"));
    auto chooseConfig = reinterpret_cast<EGLBoolean (*)(EGLDisplay, const EGLint *, EGLConfig *, EGLint, EGLint *)>(
        sym("eglChooseConfig"));
    auto createContext
        = reinterpret_cast<EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint *)>(sym("eglCreateContext"));
    auto makeCurrent = reinterpret_cast<EGLBoolean (*)(EGLDisplay, void *, void *, EGLContext)>(sym("eglMakeCurrent"));
    // A library that lacks one of these entry points counts as no answer, so none is called
    // through a null pointer below.
    if (!getProc || !queryString || !getDisplay || !initialize || !bindApi || !chooseConfig || !createContext
        || !makeCurrent)
        return {};

    EGLDisplay display = nullptr;
    // Asked without a display, EGL lists its client extensions, or returns null where it does not
    // support that, hence the check before strstr.
    const char *clientExtensions = queryString(nullptr, kEglExtensions);
    if (clientExtensions && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay
            = reinterpret_cast<EGLDisplay (*)(EGLint, void *, const EGLint *)>(getProc("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            display = getPlatformDisplay(kEglPlatformSurfacelessMesa, nullptr, nullptr);
    }
    if (!display)
        display = getDisplay(nullptr);
    if (!display || !initialize(display, nullptr, nullptr) || !bindApi(kEglOpenGlApi))
        return {};
    // A surface type of 0 lifts EGL's default demand for window support, so configs without it
    // match too.
    const EGLint attributes[] = {kEglRenderableType, kEglOpenGlBit, kEglSurfaceType, 0, kEglNone};
    EGLConfig config = nullptr;
    EGLint count = 0;
    chooseConfig(display, attributes, &config, 1, &count);
    // Without a config, a context without one (EGL_KHR_no_config_context).
    EGLContext context = createContext(display, count > 0 ? config : nullptr, nullptr, nullptr);
    // Made current with no draw or read surface; glGetString needs a current context to answer.
    if (!context || !makeCurrent(display, nullptr, nullptr, context))
        return {};
    auto getString = reinterpret_cast<const unsigned char *(*)(unsigned)>(getProc("glGetString"));
    const unsigned char *renderer = getString ? getString(kGlRenderer) : nullptr;
    return renderer ? std::string(reinterpret_cast<const char *>(renderer)) : std::string();
}

bool hasRenderNode()
{
    // Device nodes are listed only with QDir::System. A missing folder gives an empty list and so
    // counts as no node.
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}
#endif

} // namespace

bool RendererChoice::isSoftwareRasterizer(const QString &glRenderer)
{
    // Lowercased first, so "Software Rasterizer" matches as well as "llvmpipe (...)".
    const QString name = glRenderer.toLower();
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe"))
           || name.contains(QLatin1String("swrast")) || name.contains(QLatin1String("software rasterizer"));
}

void RendererChoice::begin()
{
    QElapsedTimer spent;
    spent.start();
    // Counts the time on whichever return is taken; finish() adds its own share to the same total.
    const auto account = qScopeGuard([&] { m_costMs += spent.elapsed(); });
#ifdef Q_OS_WIN
    adaptToWine();
#endif
    // The user's choice always wins.
    for (const char *variable : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND"}) {
        if (!qEnvironmentVariableIsEmpty(variable)) {
            m_early = {
                false,
                QStringLiteral("%1=%2 set by the user").arg(QLatin1String(variable), qEnvironmentVariable(variable))};
            m_decided = true;
            return;
        }
    }
#ifdef Q_OS_LINUX
    if (!hasRenderNode()) {
        m_early = {true, QStringLiteral("no GPU render node in /dev/dri")};
        m_decided = true;
        return;
    }
    // If the pipe or the fork fails, m_decided stays false and m_pid stays -1, so finish() skips
    // the wait and keeps the default verdict.
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        close(fds[0]);
        const std::string renderer = probeRenderer();
        // At most 200 bytes, which fit in the empty pipe, so the child does not block here while
        // the parent is busy elsewhere.
        if (!renderer.empty())
            (void)!write(fds[1], renderer.data(), std::min<size_t>(renderer.size(), 200));
        // Unlike exit(), this runs no exit handlers and flushes no stdio buffers, which the child
        // holds as copies of the parent's.
        _exit(0);
    }
    // With the parent's write end left open, read() in finish() would never see end of file after
    // the child exits.
    close(fds[1]);
    m_pid = pid;
    m_readFd = fds[0];
#elif defined(Q_OS_WIN)
    const WindowsRendererProbe probe = probeWindowsRenderer();
    m_early = {probe.choice == WindowsRendererProbe::Choice::Software, probe.why,
               probe.choice == WindowsRendererProbe::Choice::OpenGL};
    m_decided = true;
#else
    m_early = {false, QStringLiteral("no check on this system")};
    m_decided = true;
#endif
}

RendererChoice::Verdict RendererChoice::finish([[maybe_unused]] int waitMs)
{
    Verdict verdict = m_early;
    QElapsedTimer spent;
    spent.start();
#ifdef Q_OS_LINUX
    if (!m_decided && m_pid > 0) {
        QByteArray answer;
        QElapsedTimer waited;
        waited.start();
        char buffer[256];
        for (;;) {
            pollfd pfd{m_readFd, POLLIN, 0};
            // Recomputed each round, so the limit covers the whole wait: with 1500 ms allowed and
            // 400 gone, poll gets 1100. At 0 it still picks up what has already arrived.
            const int left = int(qMax<qint64>(0, waitMs - waited.elapsed()));
            if (poll(&pfd, 1, left) <= 0)
                break;
            const ssize_t n = read(m_readFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            answer.append(buffer, n);
        }
        close(m_readFd);
        // A probe that hangs (a broken driver) is ended; either way it is reaped.
        if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        const QString renderer = QString::fromUtf8(answer).trimmed();
        if (renderer.isEmpty())
            verdict = {false, QStringLiteral("the OpenGL probe gave no answer")};
        else
            verdict = {isSoftwareRasterizer(renderer), QStringLiteral("OpenGL renderer: %1").arg(renderer)};
    }
#endif
    // With neither flag set, no API is requested and Qt's own choice stands.
    if (verdict.software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else if (verdict.openGL)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    m_costMs += spent.elapsed();
    // The cost: what the start-up spent on the check (the probe itself runs
    // beside the start-up, and only its wait is counted).
    StartupTrace::instance()->note(QStringLiteral("renderer"),
                                   QStringLiteral("%1 (%2; the check held the start-up %3 ms)")
                                       .arg(verdict.software ? QLatin1String("software")
                                            : verdict.openGL ? QLatin1String("opengl")
                                                             : QLatin1String("default"),
                                            verdict.why)
                                       .arg(m_costMs));
    return verdict;
}
