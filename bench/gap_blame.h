// What kept the UI thread from its loop. While a turn of the loop is
// overdue, a watcher thread interrupts the UI thread every half millisecond
// and records its stack; the samples of a gap longer than the threshold are
// kept, and report() names the functions they were taken in. Each sample
// stands for about half a millisecond of the gap.
//
// For benchmarks only: the stack is read inside a signal handler with
// backtrace(), which is safe enough here (its library is loaded beforehand,
// and the loader's lock it takes is recursive) but not in a product.
// Function names come from addr2line over the program's debug information
// (a RelWithDebInfo build), inlined functions included.
#pragma once

#include "loop_probe.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <link.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace zephlow::bench {

class GapBlame {
public:
    static constexpr int kDepth = 96;
    using Stack = std::vector<void *>;
    struct Gap {
        double ms = 0;
        // What of it the UI thread spent on a processor; the rest it waited
        // for one.
        double cpuMs = 0;
        std::vector<Stack> samples;
    };

    // Watches probe's turns; keeps gaps longer than thresholdMs. Made on the
    // UI thread, the one probe's timer runs on.
    GapBlame(const LoopProbe &probe, double thresholdMs)
        : m_probe(probe)
        , m_threshold(qint64(thresholdMs * 1e6))
        , m_ui(pthread_self())
    {
        pthread_getcpuclockid(m_ui, &m_uiClock);
        // Loads the unwinder now, not first inside the handler.
        std::array<void *, 4> warm;
        backtrace(warm.data(), int(warm.size()));
        struct sigaction action = {};
        action.sa_handler = &GapBlame::onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPROF, &action, &m_previous);
        m_watcher = std::thread([this] { watch(); });
    }
    ~GapBlame()
    {
        m_stop = true;
        m_watcher.join();
        sigaction(SIGPROF, &m_previous, nullptr);
    }
    GapBlame(const GapBlame &) = delete;
    GapBlame &operator=(const GapBlame &) = delete;

    // The gaps over the threshold that have ended, in the order they ended.
    [[nodiscard]] std::vector<Gap> gaps() const
    {
        const std::lock_guard lock(m_mutex);
        return m_gaps;
    }

    // The functions the samples of the kept gaps were taken in: over all of
    // them, and for each of the longest few. A function counts once per
    // sample however deep it recurs; only functions whose name contains
    // filter are listed ("zephlow::" leaves out Qt's and the library's).
    [[nodiscard]] QString report(
        int longest = 4, int lines = 24, const QString &filter = QStringLiteral("zephlow::")) const
    {
        std::vector<Gap> kept = gaps();
        QHash<void *, QStringList> names = symbolise(kept);
        QString out;
        qsizetype samples = 0;
        for (const Gap &gap : kept)
            samples += qsizetype(gap.samples.size());
        out += QStringLiteral("gaps over %1 ms: %2, %3 samples\n")
                   .arg(double(m_threshold) / 1e6)
                   .arg(kept.size())
                   .arg(samples);
        out += table(kept, names, filter, lines);
        std::stable_sort(kept.begin(), kept.end(), [](const Gap &a, const Gap &b) { return a.ms > b.ms; });
        for (int i = 0; i < std::min(longest, int(kept.size())); ++i) {
            out += QStringLiteral("-- gap of %1 ms (%2 ms on a processor), %3 samples\n")
                       .arg(kept[i].ms, 0, 'f', 1)
                       .arg(kept[i].cpuMs, 0, 'f', 1)
                       .arg(kept[i].samples.size());
            out += table({ kept[i] }, names, filter, lines / 2);
        }
        return out;
    }

private:
    struct Slot {
        std::array<void *, kDepth> frames {};
        std::atomic<int> depth = -1;
    };
    static Slot &slot()
    {
        static Slot s;
        return s;
    }
    static void onSignal(int)
    {
        const int saved = errno;
        Slot &s = slot();
        s.depth.store(backtrace(s.frames.data(), kDepth), std::memory_order_release);
        errno = saved;
    }

    void watch()
    {
        using namespace std::chrono_literals;
        const QElapsedTimer &clock = m_probe.clock();
        qint64 since = m_probe.lastTurn();
        qint64 sampled = 0;
        qint64 cpuSince = uiCpu();
        Gap open;
        while (!m_stop) {
            std::this_thread::sleep_for(100us);
            const qint64 last = m_probe.lastTurn();
            if (last != since) {
                const qint64 cpu = uiCpu();
                if (last - since > m_threshold && !open.samples.empty()) {
                    open.ms = double(last - since) / 1e6;
                    // Read a little after the turn: a bound from above.
                    open.cpuMs = double(cpu - cpuSince) / 1e6;
                    const std::lock_guard lock(m_mutex);
                    m_gaps.push_back(std::move(open));
                }
                open = {};
                since = last;
                cpuSince = cpu;
            }
            const qint64 now = clock.nsecsElapsed();
            if (now - since < 1'500'000 || now - sampled < 500'000)
                continue;
            sampled = now;
            Slot &s = slot();
            s.depth.store(-1, std::memory_order_relaxed);
            if (pthread_kill(m_ui, SIGPROF) != 0)
                continue;
            const auto until = std::chrono::steady_clock::now() + 20ms;
            int depth = -1;
            while ((depth = s.depth.load(std::memory_order_acquire)) < 0
                && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            // The handler's own frame and the signal's trampoline first.
            if (depth > 2)
                open.samples.emplace_back(s.frames.begin() + 2, s.frames.begin() + depth);
        }
    }

    [[nodiscard]] qint64 uiCpu() const
    {
        timespec at {};
        clock_gettime(m_uiClock, &at);
        return qint64(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
    }

    // Names of every address, innermost (inlined) function first.
    static QHash<void *, QStringList> symbolise(const std::vector<Gap> &gaps)
    {
        QHash<void *, QStringList> names;
        std::map<QString, std::vector<quintptr>> perFile;
        std::map<QString, std::vector<void *>> addressesOf;
        for (const Gap &gap : gaps) {
            for (const Stack &stack : gap.samples) {
                for (void *address : stack) {
                    if (names.contains(address))
                        continue;
                    names.insert(address, {});
                    Dl_info info {};
                    if (dladdr(address, &info) == 0 || !info.dli_fname) {
                        names[address] = { QStringLiteral("?") };
                        continue;
                    }
                    // A return address: the call is just before it. A
                    // position-dependent program is read at its addresses,
                    // anything else at offsets from where it was loaded.
                    const auto *header = static_cast<const ElfW(Ehdr) *>(info.dli_fbase);
                    const quintptr base = header->e_type == ET_EXEC ? 0 : quintptr(info.dli_fbase);
                    QString file = QString::fromLocal8Bit(info.dli_fname);
                    // The program itself may be named as it was started.
                    if (file.isEmpty() || !QFileInfo::exists(file))
                        file = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
                    perFile[file].push_back(quintptr(address) - base - 1);
                    addressesOf[file].push_back(address);
                    if (info.dli_sname)
                        names[address] = { demangled(info.dli_sname) };
                }
            }
        }
        for (const auto &[file, offsets] : perFile) {
            QProcess tool;
            QByteArray input;
            for (const quintptr offset : offsets)
                input += "0x" + QByteArray::number(qulonglong(offset), 16) + '\n';
            tool.start(QStringLiteral("addr2line"),
                { QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("-i"), QStringLiteral("-p"),
                    QStringLiteral("-e"), file });
            tool.write(input);
            tool.closeWriteChannel();
            if (!tool.waitForFinished(120000))
                continue;
            // One line per address, then one per function inlined into it,
            // each "name at file:line".
            const QList<QByteArray> lines = tool.readAllStandardOutput().split('\n');
            const std::vector<void *> &addresses = addressesOf[file];
            size_t next = 0;
            QStringList chain;
            const auto flush = [&] {
                if (next > 0 && !chain.isEmpty() && !chain.first().startsWith(QLatin1String("??")))
                    names[addresses[next - 1]] = chain;
                chain.clear();
            };
            for (const QByteArray &line : lines) {
                if (line.isEmpty())
                    continue;
                static const QByteArray inlined = " (inlined by) ";
                const bool more = line.startsWith(inlined);
                if (!more) {
                    flush();
                    if (next == addresses.size())
                        break;
                    ++next;
                }
                QByteArray name = more ? line.mid(inlined.size()) : line;
                if (const qsizetype at = name.lastIndexOf(" at "); at >= 0)
                    name.truncate(at);
                chain.append(QString::fromUtf8(name));
            }
            flush();
        }
        return names;
    }

    static QString demangled(const char *name)
    {
        int status = 0;
        char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        QString out = QString::fromUtf8(status == 0 && readable ? readable : name);
        free(readable);
        return out;
    }

    // Shortens a signature to its function's name.
    static QString shortName(const QString &name)
    {
        qsizetype depth = 0;
        QString out;
        for (QChar c : name) {
            if (c == u'(' || c == u'<')
                ++depth;
            if (depth == 0)
                out += c;
            if ((c == u')' || c == u'>') && depth > 0)
                --depth;
        }
        return out.trimmed();
    }

    static QString table(const std::vector<Gap> &gaps, const QHash<void *, QStringList> &names,
        const QString &filter, int lines)
    {
        QHash<QString, int> inclusive;
        QHash<QString, int> innermost;
        for (const Gap &gap : gaps) {
            for (const Stack &stack : gap.samples) {
                QSet<QString> seen;
                bool first = true;
                for (void *address : stack) {
                    for (const QString &full : names.value(address)) {
                        if (!full.contains(filter))
                            continue;
                        const QString name = shortName(full);
                        if (first) {
                            ++innermost[name];
                            first = false;
                        }
                        if (!seen.contains(name)) {
                            seen.insert(name);
                            ++inclusive[name];
                        }
                    }
                }
            }
        }
        std::vector<std::pair<int, QString>> order;
        for (auto it = inclusive.cbegin(); it != inclusive.cend(); ++it)
            order.push_back({ it.value(), it.key() });
        std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QString out;
        for (int i = 0; i < std::min(lines, int(order.size())); ++i) {
            out += QStringLiteral("  %1 in, %2 innermost  %3\n")
                       .arg(order[size_t(i)].first, 5)
                       .arg(innermost.value(order[size_t(i)].second), 5)
                       .arg(order[size_t(i)].second);
        }
        return out;
    }

    const LoopProbe &m_probe;
    const qint64 m_threshold;
    const pthread_t m_ui;
    clockid_t m_uiClock {};
    struct sigaction m_previous = {};
    std::atomic<bool> m_stop = false;
    std::thread m_watcher;
    mutable std::mutex m_mutex;
    std::vector<Gap> m_gaps;
};

} // namespace zephlow::bench
