#pragma once
// What the benchmarks that measure in child processes share: each measurement runs this program
// again with "--run MODE PATH" (a fresh process, so peak memory is its own), the child prints its
// figures as "key value" lines, and the parent keeps the best of several runs.

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Peak resident memory of this process so far, in bytes.
inline double peakRss()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

// In the child: one figure to stdout, for the parent to collect.
inline void figure(const char* key, double value)
{
    std::printf("%s %.6f\n", key, value);
    std::fflush(stdout);
}

// In the parent: runs this program again for one measurement and collects its figures; a failed
// run ends the benchmark.
inline QMap<QString, double> measure(const QString& mode, const QString& path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), mode, path});
    QMap<QString, double> figures;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "the %s run failed\n", qPrintable(mode));
        std::exit(1);
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return figures;
}

inline double bestOf(const QList<QMap<QString, double>>& runs, const QString& key)
{
    double best = 1e300;
    for (const auto& run : runs)
        best = std::min(best, run.value(key));
    return best;
}

} // namespace bench
