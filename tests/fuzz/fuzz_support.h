#pragma once

// What every fuzz target shares: the input as text, and a quiet Qt (the code
// under test logs what it refuses, which would drown the fuzzer's own
// output). A fatal message still ends the run.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Fuzz {

inline void dropMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
        std::abort();
    }
}

inline void quiet()
{
    qInstallMessageHandler(dropMessages);
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A broken promise of the code under test: reported like a crash, with the
// input that caused it kept by the fuzzer.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

} // namespace Fuzz

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            Fuzz::fail(#condition);                                                                                    \
    } while (false)
