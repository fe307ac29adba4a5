/*
 * Runs pulseaudio as a child process in a temporary folder and points this process at its socket
 * through PULSE_SERVER. start() launches it and waits for the socket file to appear, and the
 * destructor stops it. The folder is declared before the process, so it is removed only after the
 * process object is gone.
 */
#include "sound_server.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace Qt::StringLiterals;

SoundServer::SoundServer(int rate)
    : m_rate(rate)
    , m_dir(QDir::tempPath() + u"/kivora-sound-XXXXXX"_s)
{
}

SoundServer::~SoundServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
}

bool SoundServer::start()
{
    // Also taken on a second call, since a successful start sets the variable itself.
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true; // one named by the caller
    const QString binary = QStandardPaths::findExecutable(u"pulseaudio"_s);
    if (binary.isEmpty() || !m_dir.isValid())
        return false;
    const QString socket = m_dir.filePath(u"native"_s);
    m_process.setProgram(binary);
    // "-n" skips the default start-up script, so just the two modules given with "-L" are loaded
    // at start.
    m_process.setArguments({u"-n"_s, u"--daemonize=no"_s, u"--exit-idle-time=-1"_s, u"--use-pid-file=no"_s,
                            u"--disable-shm=yes"_s, u"-L"_s,
                            u"module-null-sink sink_name=kivora_null rate=%1 channels=1"_s.arg(m_rate), u"-L"_s,
                            u"module-native-protocol-unix auth-anonymous=1 socket=%1"_s.arg(socket)});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, m_dir.path()); // its own cookie and state
    env.insert(u"XDG_RUNTIME_DIR"_s, m_dir.path());
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir.path());
    m_process.setProcessEnvironment(env);
    m_process.setStandardErrorFile(QProcess::nullDevice()); // warnings about running as root
#if defined(Q_OS_LINUX)
    // It never exits by itself: a test that crashes must not leave it behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_process.start();
    if (!m_process.waitForStarted())
        return false;
    // A started process may not have made its socket yet. This waits up to 100 times 50 ms, about
    // 5 s.
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i)
        QThread::msleep(50);
    if (!QFile::exists(socket))
        return false;
    // Set only once the socket exists, so a failed start leaves the variable untouched.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
    return true;
}
