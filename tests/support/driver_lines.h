#pragma once

// What the driver processes that crash tests kill share: their report lines, each written whole,
// and their death with the test that started them.

#include <QByteArray>
#include <QString>

#include <cstdlib>

#include <unistd.h>
#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

namespace korvane::test {

// The whole line in one write(2): a kill never leaves half of it in the pipe. The driver ends
// when nobody reads it any more.
inline void writeWholeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO,
                                  bytes.constData() + written,
                                  static_cast<size_t>(bytes.size() - written));
        if (n <= 0)
            std::_Exit(3);
        written += n;
    }
}

// A test that dies takes its driver with it. False when that test is gone already.
inline bool dieWithParent()
{
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return ::getppid() != 1;
#else
    return true;
#endif
}

} // namespace korvane::test
