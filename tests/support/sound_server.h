#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private pulseaudio whose only sink is a null sink: what plays into it is
// heard by nobody, and can be recorded from its monitor. Must be started
// before Qt Multimedia first speaks to a sound server (it sets
// PULSE_SERVER for this process).
class SoundServer
{
public:
    explicit SoundServer(int rate = 48000);
    ~SoundServer();

    // False when pulseaudio is not installed or did not come up. True
    // without starting one when PULSE_SERVER already names a server.
    bool start();
    int rate() const { return m_rate; }

private:
    int m_rate;
    QTemporaryDir m_dir;
    QProcess m_process;
};
