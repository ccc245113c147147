// SPDX-License-Identifier: GPL-3.0-or-later
// What the whole-program probes share: the clock since the process started, waiting for the first
// paint, timing and the lines the driver reads ("RESULT name value").
#pragma once

#include <QObject>
#include <QPoint>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace quillmark::bench {

// Milliseconds since the process was spawned: from the driver's clock reading just before the
// spawn (QUILLMARK_BENCH_SPAWN_NS, CLOCK_MONOTONIC), else from /proc/self/stat (10 ms steps).
double msSinceStart();

// A monotonic clock in milliseconds.
double nowMs();
// The CPU time of the whole process (every thread) in milliseconds.
double cpuMs();
// The same from getrusage: user + system time of every thread, in milliseconds.
double rusageMs();
// Resident memory now (VmRSS), in MB.
double residentMb();

// How long something took: wall-clock and CPU time, in milliseconds. The CPU time counts the
// process's work alone, which matters on a machine that is busy with other work.
struct Timing {
    double wall = -1;
    double cpu = -1;
    Timing operator*(double factor) const { return {wall * factor, cpu * factor}; }
};

class Stopwatch {
public:
    Stopwatch() : wall_(nowMs()), cpu_(cpuMs()) {}
    Timing elapsed() const { return {nowMs() - wall_, cpuMs() - cpu_}; }
    double wallStart() const { return wall_; }

private:
    double wall_;
    double cpu_;
};

// One figure for the driver, on standard output: "RESULT name wall" and "RESULT name_cpu cpu".
void result(std::string_view name, Timing value);
void result(std::string_view name, double value);
// A remark for the person reading the log, on standard error.
void remark(const std::string& text);

// Calls `then` once, right after the first paint pass of `window` (the window or any widget in
// it) that happens while `ready` holds, with the time since the process started.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, std::function<bool()> ready, std::function<void(Timing)> then);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<bool()> ready_;
    std::function<void(Timing)> then_;
    bool seen_ = false;
};

// Runs the event loop until `widget` has been painted, then returns the time since `since`
// started; negative when that took longer than `limitMs`.
Timing waitForPaint(QWidget* widget, const Stopwatch& since, double limitMs = 120000);

// What the user sees of an operation that shows a text: the time to the first paint of
// `viewport`, the time until `whole` holds as well (the view holds all of the text), and the
// longest the window went without handling its events meanwhile, the operation itself included.
struct Display {
    Timing firstPaint;
    Timing whole;
    double longestFreezeMs = -1;
};
Display watchDisplay(const std::function<void()>& operation, QWidget* viewport, const std::function<bool()>& whole);
// The median of each of the three over `reps` runs, each after an untimed `between`.
Display medianDisplay(int reps, const std::function<void()>& operation, QWidget* viewport,
                      const std::function<bool()>& whole, const std::function<void()>& between = {});
// Prints name (first paint), name_whole and name_freeze.
void result(std::string_view name, const Display& display);

// A key pressed and released in `widget`, until `viewport` has been painted after it; negative
// when no paint came within `limitMs`.
Timing keyAndPaint(QWidget* widget, QWidget* viewport, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                   double limitMs = 120000);

// Runs the event loop until the process (every thread) has used at most `share` of one core over
// at least `quietMs`, and returns when that quiet stretch began: the time since the process
// started and the process's CPU time then. Wall -1 when `limitMs` passed first. Sampled every
// 10 ms by a thread of its own that sleeps in between, so that the sampling itself neither
// wakes the event loop nor adds to the CPU time it watches.
Timing waitUntilIdle(double quietMs = 300, double share = 0.01, double limitMs = 60000);

// Posts a left click at `at` in `viewport` to the event queue, and runs the event loop until the
// viewport has been painted after handling it and `watchMs` have passed since the post. Returns
// the time since the process started when that paint was over (wall -1: none within two
// minutes); `longestStallMs` gets the longest the event loop went without a pass meanwhile.
Timing answerClick(QWidget* viewport, QPoint at, double watchMs, double* longestStallMs);

// Lets the program process what an operation left pending (layout, painting), as it would before
// the user sees the result.
void settle();

// Times `keystrokes` + 1 runs of `type`: the first alone ("keystroke_first_us"), then the median
// and the longest of the rest ("keystroke_us", "keystroke_max_us"), in microseconds.
void resultOfKeystrokes(int keystrokes, const std::function<void()>& type);

// The median wall-clock and the median CPU time, each on its own.
Timing median(const std::vector<Timing>& values);

// How long `work` takes.
Timing measure(const std::function<void()>& work);

// The median of `reps` timings of `work`, each after an untimed `between`.
Timing medianOf(int reps, const std::function<void()>& work, const std::function<void()>& between = {});

// The floor of a safe save: the same bytes written straight into a file and synced.
void writeAndSync(const std::string& path, std::string_view bytes);
std::string readBytes(const std::string& path);

// Ends the process at once, without the close routine and without freeing the texts.
[[noreturn]] void finish();

}  // namespace quillmark::bench
