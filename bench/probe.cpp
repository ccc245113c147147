// SPDX-License-Identifier: GPL-3.0-or-later
// The probes' shared helpers.
#include "probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quillmark::bench {
namespace {

double clockMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    // Two seconds and 500,000,000 ns come out as 2500 ms: seconds are scaled up and nanoseconds
    // down before the sum, so fractions of a millisecond are kept.
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The process's start in CLOCK_BOOTTIME milliseconds, from field 22 of /proc/self/stat.
double startFromProc() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // the name may hold spaces
    std::string field;
    // The text after the last ")" starts at field 3, so the count starts there too. When the loop
    // ends, `field` holds field 22, the start time in clock ticks since boot.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    // With 100 ticks per second, 12345 ticks become 123450 ms.
    return double(std::strtoull(field.c_str(), nullptr, 10)) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// Notes whether a widget was painted.
class PaintSeen : public QObject {
public:
    bool seen = false;

protected:
    // The filter runs before the widget handles the event, and returning false lets the paint go
    // ahead. The waiting loops look at `seen` only after control comes back to them, so by then
    // that paint has been handled.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) seen = true;
        return false;
    }
};

}  // namespace

double nowMs() { return clockMs(CLOCK_MONOTONIC); }

double cpuMs() { return clockMs(CLOCK_PROCESS_CPUTIME_ID); }

double rusageMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double residentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return -1;
}

double msSinceStart() {
    // The driver's reading and `nowMs` must use the same clock for the difference to mean
    // anything. The fallback reads CLOCK_BOOTTIME instead, because the start time in /proc counts
    // from boot.
    if (const char* spawn = std::getenv("QUILLMARK_BENCH_SPAWN_NS"))
        return nowMs() - double(std::strtoull(spawn, nullptr, 10)) / 1e6;
    return clockMs(CLOCK_BOOTTIME) - startFromProc();
}

void result(std::string_view name, double value) {
    // A string_view need not end in a null character, so its length is passed along with the
    // pointer.
    std::printf("RESULT %.*s %.4f\n", int(name.size()), name.data(), value);
    std::fflush(stdout);
}

void result(std::string_view name, Timing value) {
    result(name, value.wall);
    result(std::string(name) + "_cpu", value.cpu);
}

void remark(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

FirstPaint::FirstPaint(QWidget* window, std::function<bool()> ready, std::function<void(Timing)> then)
    : window_(window), ready_(std::move(ready)), then_(std::move(then)) {
    // Installed on the application, the filter sees the events of child widgets as well as those
    // of the window itself.
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event) {
    // The order matters: `isWidgetType` guards the cast, and `ready_` is asked only about paints
    // inside the watched window.
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_ && ready_()) {
        // Set before the timer is queued, so that further paints, including those in an event loop
        // run by `then_`, cannot call it a second time.
        seen_ = true;
        // A zero timer runs once the whole paint pass, flush included, is over.
        QTimer::singleShot(0, this, [this] { then_({msSinceStart(), cpuMs()}); });
    }
    return false;
}

Timing waitForPaint(QWidget* widget, const Stopwatch& since, double limitMs) {
    PaintSeen seen;
    // The limit is checked between passes only, so a paint delivered in a pass that overruns it
    // still counts.
    widget->installEventFilter(&seen);
    while (!seen.seen && nowMs() - since.wallStart() < limitMs) QCoreApplication::processEvents();
    widget->removeEventFilter(&seen);
    return seen.seen ? since.elapsed() : Timing{};
}

void settle() { QCoreApplication::processEvents(); }

Timing keyAndPaint(QWidget* widget, QWidget* viewport, int key, Qt::KeyboardModifiers modifiers, double limitMs) {
    // The watch starts before the key is sent, so handling the key is part of the time. The paint
    // filter goes in after `keyClick` returns and therefore catches the paint that the event loop
    // delivers later.
    const Stopwatch since;
    QTest::keyClick(widget, Qt::Key(key), modifiers);
    return waitForPaint(viewport, since, limitMs);
}

Timing waitUntilIdle(double quietMs, double share, double limitMs) {
    struct Sample {
        double wall;
        double cpu;
    };
    QEventLoop loop;
    Timing idle;
    std::atomic<bool> stop = false;
    // The sampler alone touches `samples`, and `idle` is read only after the join, so neither
    // needs a lock.
    std::thread sampler([&] {
        std::vector<Sample> samples{{msSinceStart(), cpuMs()}};
        std::size_t from = 0;  // the earliest sample that may still begin a quiet stretch
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            samples.push_back({msSinceStart(), cpuMs()});
            const Sample& now = samples.back();
            bool quiet = false;
            // With 300 ms and a share of 0.01, a start qualifies if at most 3 ms of CPU time were
            // used since it. A start that fails is dropped for good; otherwise a long quiet spell
            // later on could average out the busy work at its beginning. Starts that are still too
            // recent wait for later samples.
            for (; from + 1 < samples.size() && now.wall - samples[from].wall >= quietMs; ++from) {
                if (now.cpu - samples[from].cpu <= share * (now.wall - samples[from].wall)) {
                    idle = {samples[from].wall, samples[from].cpu};
                    quiet = true;
                    break;
                }
            }
            if (quiet || now.wall - samples.front().wall > limitMs) break;
        }
        // The loop belongs to the calling thread, so the quit is queued there. It also takes
        // effect if the sampler finishes before `exec` has begun.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // This ends the sampler if the loop was left for another reason. The join must come before the
    // locals it refers to go out of scope.
    stop = true;
    sampler.join();
    return idle;
}

namespace {

// Notes when the first paint of a widget after a mouse press reached it was over.
class ClickSeen : public QObject {
public:
    bool pressed = false;
    bool painted = false;
    Timing answered;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) pressed = true;
        // Paints before the press are ignored, since they cannot show its effect.
        if (event->type() == QEvent::Paint && pressed && !painted) {
            painted = true;
            // A zero timer runs once the whole paint pass, flush included, is over.
            QTimer::singleShot(0, this, [this] { answered = {msSinceStart(), cpuMs()}; });
        }
        return false;
    }
};

}  // namespace

Timing answerClick(QWidget* viewport, QPoint at, double watchMs, double* longestStallMs) {
    ClickSeen seen;
    viewport->installEventFilter(&seen);
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    // The event queue takes ownership of posted events and deletes them, so they must be made with
    // new.
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonPress, QPointF(at), global,
                                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(at), global,
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    const double posted = nowMs();
    double last = posted, stall = 0;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = nowMs();
        // Ticks are due every 10 ms, so only the excess counts: a gap of 250 ms is a stall of 240.
        stall = std::max(stall, now - last - 10);
        last = now;
        if ((seen.answered.wall >= 0 && now - posted >= watchMs) || now - posted > 120000) loop.quit();
    });
    ticker.start();
    loop.exec();
    viewport->removeEventFilter(&seen);
    if (longestStallMs != nullptr) *longestStallMs = stall;
    return seen.answered;
}

Display watchDisplay(const std::function<void()>& operation, QWidget* viewport, const std::function<bool()>& whole) {
    PaintSeen seen;
    viewport->installEventFilter(&seen);
    Display display;
    const Stopwatch since;
    // The filter is already in place, so a paint during the operation counts too, but its time is
    // taken once the operation has returned.
    operation();
    double longest = since.elapsed().wall;
    while (nowMs() - since.wallStart() < 120000) {
        if (seen.seen && display.firstPaint.wall < 0) display.firstPaint = since.elapsed();
        // `whole` is asked only after a first paint.
        if (display.firstPaint.wall >= 0 && whole()) break;
        const double pass = nowMs();
        QCoreApplication::processEvents();
        longest = std::max(longest, nowMs() - pass);
    }
    viewport->removeEventFilter(&seen);
    // This is filled in even when the two-minute limit ended the loop, whereas `firstPaint` stays
    // negative if no paint came.
    display.whole = since.elapsed();
    display.longestFreezeMs = longest;
    return display;
}

Display medianDisplay(int reps, const std::function<void()>& operation, QWidget* viewport,
                      const std::function<bool()>& whole, const std::function<void()>& between) {
    std::vector<Timing> firsts, wholes;
    std::vector<double> freezes;
    for (int i = 0; i < reps; ++i) {
        if (between) between();
        const Display d = watchDisplay(operation, viewport, whole);
        firsts.push_back(d.firstPaint);
        wholes.push_back(d.whole);
        freezes.push_back(d.longestFreezeMs);
    }
    std::sort(freezes.begin(), freezes.end());
    // For an even count this takes the upper of the two middle freezes, while `median` averages
    // them.
    return {median(firsts), median(wholes), freezes.empty() ? -1 : freezes[freezes.size() / 2]};
}

void result(std::string_view name, const Display& display) {
    result(name, display.firstPaint);
    result(std::string(name) + "_whole", display.whole);
    result(std::string(name) + "_freeze", display.longestFreezeMs);
}

namespace {

double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For 1, 2, 4 and 9 this gives 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

Timing median(const std::vector<Timing>& values) {
    std::vector<double> wall, cpu;
    for (const Timing& t : values) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    return {median(wall), median(cpu)};
}

Timing measure(const std::function<void()>& work) {
    const Stopwatch watch;
    work();
    return watch.elapsed();
}

void resultOfKeystrokes(int keystrokes, const std::function<void()>& type) {
    // The first run is kept apart so that one-time costs do not distort the rest. Milliseconds
    // times 1000 give microseconds.
    result("keystroke_first_us", measure(type) * 1000);
    std::vector<Timing> each;
    double longest = 0;
    for (int i = 0; i < keystrokes; ++i) {
        each.push_back(measure(type) * 1000);
        longest = std::max(longest, each.back().wall);
    }
    result("keystroke_us", median(each));
    result("keystroke_max_us", longest);
}

Timing medianOf(int reps, const std::function<void()>& work, const std::function<void()>& between) {
    std::vector<Timing> times;
    for (int i = 0; i < reps; ++i) {
        // An empty std::function throws when called, hence the test.
        if (between) between();
        times.push_back(measure(work));
    }
    return median(times);
}

void writeAndSync(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // Zero counts as failure too, or the loop could go round forever. A short write is normal:
        // the bytes taken are dropped and the rest is tried again.
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        bytes.remove_prefix(std::size_t(n));
    }
    // The outcome is kept so that the descriptor is closed before any throw.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) throw std::runtime_error("cannot sync " + path);
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void finish() {
    // `_Exit` does not have to flush the streams, so buffered output could be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace quillmark::bench
