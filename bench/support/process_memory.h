#pragma once

#include <QByteArray>
#include <QFile>

// This process's memory as the kernel reports it, for the benchmarks.
namespace zephrin::bench {

// A "/proc/self/status" figure in KiB ("VmRSS:" resident now, "VmHWM:" its peak); -1 if unknown.
inline long statusKib(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

inline long residentKib() {
    return statusKib("VmRSS:");
}

// Starts a new peak: the kernel sets the high-water mark back to the current resident size.
inline void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace zephrin::bench
