#include "QueueFigure.h"
#include "CallAsyncBaseline.h"
#include "ControllerDescription.h"
#include "ControllerMapping.h"
#include "MainComponent.h"
#include "MessageLoop.h"
#include "RandomMessages.h"
#include "Spread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <numeric>
#include <sys/resource.h>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// The panel's child that is its last cc button, "cc16", which no message
// drives: the panel's controls are its first children, in the control table's
// order.
constexpr auto lastCcButton = ControlTable::positionOf (ControllerDescription::Kind::ccButton,
                                                        ControlTable::rowOf (ControllerDescription::Kind::ccButton).built() - 1);

double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

// Seconds from the first message handed to the panel until every update has landed.
double floodThroughPanel (const std::vector<juce::MidiMessage>& messages)
{
    MainComponent panel;
    auto* marker = dynamic_cast<juce::Button*> (panel.getChildComponent (lastCcButton));
    panel.setButtonStateAsync (marker, juce::Button::buttonDown);
    sleepInMessageLoopUntil ([marker] { return marker->getState() == juce::Button::buttonDown; });
    marker->setState (juce::Button::buttonNormal);

    const auto start = Clock::now();
    std::thread midiThread ([&] {
        for (const auto& message : messages)
            panel.handleIncomingMidiMessage (nullptr, message);

        panel.setButtonStateAsync (marker, juce::Button::buttonDown);
    });

    sleepInMessageLoopUntil ([marker] { return marker->getState() == juce::Button::buttonDown; });
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    midiThread.join();
    return seconds;
}

// How one thread's time went: the times it went to sleep (voluntary
// context switches) and was taken off the CPU (involuntary ones).
struct ThreadSwitches
{
    long slept = 0, preempted = 0;

    static ThreadSwitches ofThisThread()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return { usage.ru_nvcsw, usage.ru_nivcsw };
    }

    ThreadSwitches operator- (const ThreadSwitches& before) const { return { slept - before.slept, preempted - before.preempted }; }
};

// One flood through the baseline: its seconds, and what set them: how long
// the posting thread took to post everything, how many updates were still
// waiting in JUCE's message queue then, and how often the poster and the
// message thread went to sleep (the poster waiting for the queue's lock; the
// message thread waiting, with the queue empty, for the next post to wake it).
struct BaselineRound
{
    double seconds = 0.0, postingSeconds = 0.0;
    int posted = 0, waitingWhenPosted = 0;
    ThreadSwitches poster, messageThread;

    // How fast the updates still waiting when the posting ended ran: their
    // first half, and their second, as the queue emptied.
    double firstHalfPerSecond = 0.0, secondHalfPerSecond = 0.0;

    double ranPerSecondWhilePosting() const { return (posted - waitingWhenPosted) / postingSeconds; }
};

BaselineRound floodThroughBaseline (const std::vector<juce::MidiMessage>& messages)
{
    CallAsyncBaseline baseline;
    BaselineRound round;
    const auto messageThreadBefore = ThreadSwitches::ofThisThread();
    const auto start = Clock::now();
    std::thread midiThread ([&] {
        const auto before = ThreadSwitches::ofThisThread();

        for (const auto& message : messages)
            baseline.handle (message);

        baseline.postMarker();
        round.postingSeconds = std::chrono::duration<double> (Clock::now() - start).count();
        round.posted = baseline.getPosted();
        round.waitingWhenPosted = round.posted - baseline.getRun();
        round.poster = ThreadSwitches::ofThisThread() - before;
    });

    sleepInMessageLoopUntil ([&baseline] { return baseline.markerLanded(); });
    round.seconds = std::chrono::duration<double> (Clock::now() - start).count();
    round.messageThread = ThreadSwitches::ofThisThread() - messageThreadBefore;
    midiThread.join();

    // The time at which the update numbered n had run, to the nearest noted one.
    const auto& times = baseline.getRunTimes();
    const auto secondsAtRun = [&] (int n) {
        const auto noted = std::clamp (n / CallAsyncBaseline::runsBetweenTimes - 1, 0, (int) times.size() - 1);
        return times.empty() ? round.seconds : std::chrono::duration<double> (times[(size_t) noted] - start).count();
    };
    const auto ranAtEnd = round.posted - round.waitingWhenPosted, half = round.waitingWhenPosted / 2;

    if (half >= 2 * CallAsyncBaseline::runsBetweenTimes)
    {
        const auto halfSeconds = secondsAtRun (ranAtEnd + half);
        round.firstHalfPerSecond = half / std::max (1e-9, halfSeconds - round.postingSeconds);
        round.secondHalfPerSecond = half / std::max (1e-9, round.seconds - halfSeconds);
    }

    return round;
}

juce::String rate (const Spread& secondsPerRun, int messages)
{
    return Spread::number (messages / secondsPerRun.median) + " (" + Spread::number (messages / secondsPerRun.high) + " to " + Spread::number (messages / secondsPerRun.low) + ")";
}

// The MIDI callback, timed from the MIDI thread: wall time of each call and,
// for the slow ones, what the thread did meanwhile, to tell a call that
// waited from one that was merely taken off the CPU.
struct CallbackTimes
{
    std::vector<double> micros; // wall time of every call
    int slowCalls = 0; // over 100 microseconds
    int slowPreempted = 0; // of those, descheduled by the kernel (an involuntary switch)
    int slowBlocked = 0; // of those, gone to sleep waiting (a voluntary switch)
    int blocked = 0; // calls of any length gone to sleep waiting
    double slowestCpuMicros = 0.0; // the most CPU time any one call used
    int tailCalls = 0; // the slowest 0.1 % of calls
    int tailFaulted = 0; // of those, a page fault came during the call
    int tailPreempted = 0; // of those, descheduled by the kernel
};

double threadCpuMicros()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1e6 + (double) now.tv_nsec / 1e3;
}

// The yardstick of the MIDI callback's tail: a callback that only counts
// what it is handed. MIDI thread.
struct CountingCallback final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++count; }
    std::atomic<int> count { 0 };
};

// Another yardstick: a callback that does nothing for as long as the
// panel's own takes at its median, so that whatever the machine does to a
// call of that length (an interrupt, the hypervisor) shows in its tail as
// it does in the panel's. MIDI thread.
struct SpinningCallback final : juce::MidiInputCallback
{
    explicit SpinningCallback (double microsToSpin)
        : spin (std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::micro> (microsToSpin))) {}

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        const auto end = Clock::now() + spin;

        while (Clock::now() < end)
        {
        }
    }

    Clock::duration spin;
};

// Another yardstick: the panel's callback without its posting, which
// interprets the message, builds its text and drops both. MIDI thread.
struct InterpretingCallback final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const auto meaning = ControllerMapping::interpret (message);
        characters += meaning.text.length();
    }

    std::atomic<int> characters { 0 };
};

// Another yardstick: a callback that counts and wakes the message thread
// as the panel's does, with JUCE's coalesced trigger, which posts a message
// only when none is pending. MIDI thread.
struct TriggeringCallback final : juce::MidiInputCallback, private juce::AsyncUpdater
{
    ~TriggeringCallback() override { cancelPendingUpdate(); }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        ++count;
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override {}

    std::atomic<int> count { 0 };
};

// Microseconds each MIDI callback takes while the message thread paints the
// whole panel again and again: the panel's own, or, with a yardstick, that
// one's, handed the same messages under the same painting. Without painting,
// the message thread only applies what the callback posts.
CallbackTimes callbackTimesWhilePainting (const std::vector<juce::MidiMessage>& messages, juce::MidiInputCallback* yardstick = nullptr, bool painting = true)
{
    MainComponent panel;
    auto& callback = yardstick != nullptr ? *yardstick : static_cast<juce::MidiInputCallback&> (panel);
    auto* marker = dynamic_cast<juce::Button*> (panel.getChildComponent (lastCcButton));
    std::atomic<bool> done { false };
    CallbackTimes times;
    times.micros.reserve (messages.size());
    std::vector<char> faulted, preempted; // a page fault / an involuntary switch during each call
    faulted.reserve (messages.size());
    preempted.reserve (messages.size());

    std::thread midiThread ([&] {
        for (const auto& message : messages)
        {
            rusage before {}, after {};
            getrusage (RUSAGE_THREAD, &before);
            const auto cpuBefore = threadCpuMicros();
            const auto start = Clock::now();
            callback.handleIncomingMidiMessage (nullptr, message);
            const auto wall = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
            const auto cpu = threadCpuMicros() - cpuBefore;
            getrusage (RUSAGE_THREAD, &after);

            times.micros.push_back (wall);
            faulted.push_back (after.ru_minflt + after.ru_majflt > before.ru_minflt + before.ru_majflt ? 1 : 0);
            preempted.push_back (after.ru_nivcsw > before.ru_nivcsw ? 1 : 0);
            times.slowestCpuMicros = std::max (times.slowestCpuMicros, cpu);
            times.blocked += after.ru_nvcsw > before.ru_nvcsw ? 1 : 0;

            if (wall > 100.0)
            {
                ++times.slowCalls;
                times.slowPreempted += after.ru_nivcsw > before.ru_nivcsw ? 1 : 0;
                times.slowBlocked += after.ru_nvcsw > before.ru_nvcsw ? 1 : 0;
            }
        }

        panel.setButtonStateAsync (marker, juce::Button::buttonDown);
        done = true;
    });

    while (! done || marker->getState() != juce::Button::buttonDown)
    {
        if (painting)
            panel.createComponentSnapshot (panel.getLocalBounds()); // a full paint

        // Then whatever has come in meanwhile, and straight back to painting.
        while (dispatchNextMessage (true))
        {
        }
    }

    midiThread.join();

    // What the slowest calls had in common.
    auto sorted = times.micros;
    std::sort (sorted.begin(), sorted.end());
    const auto tailFrom = Spread::percentile (sorted, 0.999);

    for (size_t i = 0; i < times.micros.size(); ++i)
        if (times.micros[i] >= tailFrom)
        {
            ++times.tailCalls;
            times.tailFaulted += faulted[i];
            times.tailPreempted += preempted[i];
        }

    return times;
}

// What the machine itself takes from a thread that has nothing to wait for:
// a thread that only reads the clock, while the message thread paints the
// whole panel as above, notes each gap of 10 microseconds or more between
// two readings (an interrupt, the hypervisor running something else on
// this CPU). A call of a microsecond that such a gap comes into takes as
// long as the gap, so where gaps come more often than once in 1,000
// microseconds of calls, they are what a callback's p99.9 is.
struct ClockGaps
{
    double perSecond = 0.0, medianMicros = 0.0, lostPercent = 0.0;
};

ClockGaps clockGapsWhilePainting (double seconds)
{
    MainComponent panel;
    std::atomic<bool> done { false };
    std::vector<double> gaps;
    gaps.reserve (100000);
    double measured = 0.0;

    std::thread reader ([&] {
        const auto start = Clock::now();
        auto last = start;

        for (;;)
        {
            const auto now = Clock::now();
            const auto gap = std::chrono::duration<double, std::micro> (now - last).count();
            last = now;

            if (gap >= 10.0 && gaps.size() < gaps.capacity())
                gaps.push_back (gap);

            if (now - start >= std::chrono::duration<double> (seconds))
            {
                measured = std::chrono::duration<double> (now - start).count();
                break;
            }
        }

        done = true;
    });

    while (! done)
    {
        panel.createComponentSnapshot (panel.getLocalBounds());

        while (dispatchNextMessage (true))
        {
        }
    }

    reader.join();

    ClockGaps result;

    if (measured <= 0.0 || gaps.empty())
        return result;

    const auto lost = std::accumulate (gaps.begin(), gaps.end(), 0.0);
    std::sort (gaps.begin(), gaps.end());
    result.perSecond = (double) gaps.size() / measured;
    result.medianMicros = Spread::percentile (gaps, 0.5);
    result.lostPercent = 100.0 * lost / (measured * 1e6);
    return result;
}
} // namespace

void QueueFigure::floods (ResultTable& table, bool tiny)
{
    const auto repeats = tiny ? 2 : 5;
    const std::vector<int> sizes = tiny ? std::vector<int> { 1000, 2000, 4000 } : std::vector<int> { 10000, 100000, 1000000 };
    std::map<int, Spread> flood;

    for (auto size : sizes)
    {
        const auto messages = controllerMix (size, 1);
        std::vector<double> runs;

        for (int r = 0; r < repeats; ++r)
            runs.push_back (floodThroughPanel (messages));

        flood[size] = Spread::of (runs);
        table.add ("flood of " + juce::String (size) + " messages, messages a second", rate (flood[size], size), size == sizes.back() ? "at least 1,000,000" : "");
    }

    const auto costAt = [&] (int size) { return flood[size].median / size; };
    table.add ("per-message cost at " + juce::String (sizes.back()) + " over that at " + juce::String (sizes.front()),
               Spread::number (costAt (sizes.back()) / costAt (sizes.front()), 2),
               "at most 1.5");
    table.add ("peak resident memory after the floods, MB", Spread::number (peakResidentMegabytes(), 1));
}

void QueueFigure::againstCallAsync (ResultTable& table, bool tiny)
{
    const auto baselineSize = tiny ? 2000 : 400000;
    const auto baselineRepeats = tiny ? 2 : 3;
    const auto messages = controllerMix (baselineSize, 1);
    std::vector<double> panelRuns, baselineRuns, ratios;
    juce::StringArray rounds;
    const auto perThousand = [baselineSize] (long count) { return Spread::number (1000.0 * (double) count / baselineSize, 1); };

    for (int r = 0; r < baselineRepeats; ++r)
    {
        panelRuns.push_back (floodThroughPanel (messages));
        const auto round = floodThroughBaseline (messages);
        baselineRuns.push_back (round.seconds);
        ratios.push_back (baselineRuns.back() / panelRuns.back());
        rounds.add (Spread::number (baselineSize / round.seconds) + "/s: posted in " + Spread::number (round.postingSeconds, 2) + " of "
                    + Spread::number (round.seconds, 2) + " s, " + juce::String (round.waitingWhenPosted) + " of " + juce::String (round.posted)
                    + " updates still waiting then; updates run a second while posting " + Spread::number (round.ranPerSecondWhilePosting())
                    + (round.firstHalfPerSecond > 0.0 ? ", then the first half of those waiting " + Spread::number (round.firstHalfPerSecond) + " and the second half "
                                                            + Spread::number (round.secondHalfPerSecond)
                                                      : juce::String())
                    + "; the poster asleep " + perThousand (round.poster.slept) + " / off the CPU "
                    + perThousand (round.poster.preempted) + ", the message thread asleep " + perThousand (round.messageThread.slept)
                    + " / off the CPU " + perThousand (round.messageThread.preempted));
    }

    table.add ("callAsync baseline, " + juce::String (baselineSize) + " messages, messages a second", rate (Spread::of (baselineRuns), baselineSize));
    table.add ("callAsync baseline, each round: how long the posting thread took, the updates still waiting in JUCE's queue then, how fast they ran, and per 1,000 messages how often the poster and the message thread slept or were taken off the CPU",
               rounds.joinIntoString ("; "));
    table.add ("panel over callAsync baseline at " + juce::String (baselineSize) + " messages, times faster", Spread::of (ratios).format (1), "at least 50");
}

void QueueFigure::callbackWhilePainting (ResultTable& table, bool tiny)
{
    std::vector<double> p50, p99, p999, maximum, slowestCpu, countingP999, ratios, quietP999, triggeringP999, spinningP999, spinningRatios, interpretingP999;
    std::vector<double> gapsPerSecond, gapMedians, gapsLost;
    int slow = 0, preempted = 0, blocked = 0, blockedAny = 0, calls = 0, countingBlockedAny = 0;
    int tail = 0, tailFaulted = 0, tailPreempted = 0;

    for (int r = 0; r < (tiny ? 1 : 3); ++r)
    {
        const auto messages = controllerMix (tiny ? 5000 : 200000, 2 + (unsigned) r);

        // The yardstick first, then the panel, with the same messages, so
        // that each round's ratio is of two runs side by side.
        CountingCallback counting;
        auto countingTimes = callbackTimesWhilePainting (messages, &counting);
        std::sort (countingTimes.micros.begin(), countingTimes.micros.end());
        countingP999.push_back (Spread::percentile (countingTimes.micros, 0.999));

        auto times = callbackTimesWhilePainting (messages);
        std::sort (times.micros.begin(), times.micros.end());
        ratios.push_back (Spread::percentile (times.micros, 0.999) / countingP999.back());
        p50.push_back (Spread::percentile (times.micros, 0.5));
        p99.push_back (Spread::percentile (times.micros, 0.99));
        p999.push_back (Spread::percentile (times.micros, 0.999));
        maximum.push_back (times.micros.back());
        slowestCpu.push_back (times.slowestCpuMicros);
        slow += times.slowCalls;
        preempted += times.slowPreempted;
        blocked += times.slowBlocked;
        blockedAny += times.blocked;
        calls += (int) times.micros.size();
        countingBlockedAny += countingTimes.blocked;
        tail += times.tailCalls;
        tailFaulted += times.tailFaulted;
        tailPreempted += times.tailPreempted;

        TriggeringCallback triggering;
        auto triggeringTimes = callbackTimesWhilePainting (messages, &triggering);
        std::sort (triggeringTimes.micros.begin(), triggeringTimes.micros.end());
        triggeringP999.push_back (Spread::percentile (triggeringTimes.micros, 0.999));

        SpinningCallback spinning (p50.back());
        auto spinningTimes = callbackTimesWhilePainting (messages, &spinning);
        std::sort (spinningTimes.micros.begin(), spinningTimes.micros.end());
        spinningP999.push_back (Spread::percentile (spinningTimes.micros, 0.999));
        spinningRatios.push_back (p999.back() / spinningP999.back());

        InterpretingCallback interpreting;
        auto interpretingTimes = callbackTimesWhilePainting (messages, &interpreting);
        std::sort (interpretingTimes.micros.begin(), interpretingTimes.micros.end());
        interpretingP999.push_back (Spread::percentile (interpretingTimes.micros, 0.999));

        // And the panel's own once more with nothing painted: what its tail
        // owes to the painting beside it.
        auto quietTimes = callbackTimesWhilePainting (messages, nullptr, false);
        std::sort (quietTimes.micros.begin(), quietTimes.micros.end());
        quietP999.push_back (Spread::percentile (quietTimes.micros, 0.999));

        const auto clockGaps = clockGapsWhilePainting (tiny ? 0.2 : 5.0);
        gapsPerSecond.push_back (clockGaps.perSecond);
        gapMedians.push_back (clockGaps.medianMicros);
        gapsLost.push_back (clockGaps.lostPercent);
    }

    table.add ("MIDI callback while painting, p50 / p99 microseconds",
               Spread::of (p50).format (2) + " / " + Spread::of (p99).format (2));
    table.add ("MIDI callback while painting, p99.9 microseconds", Spread::of (p999).format (2), "at most 20");
    table.add ("the same for a callback that only counts, same messages and painting, p99.9 microseconds", Spread::of (countingP999).format (2));
    // Against the callback that only counts, the ratio measures the two
    // calls' lengths: the machine's gaps meet a call in proportion to its
    // length. The target is held against a call of the panel's own median
    // length, which meets them as often, so that the ratio is what the
    // panel's own work adds to its tail.
    table.add ("MIDI callback while painting, p99.9 over that of the callback that only counts, times", Spread::of (ratios).format (2));
    table.add ("the same for a callback that counts and wakes the message thread with JUCE's trigger, p99.9 microseconds",
               Spread::of (triggeringP999).format (2));
    table.add ("the same for a callback that does nothing for as long as the panel's takes at its median, p99.9 microseconds",
               Spread::of (spinningP999).format (2));
    table.add ("MIDI callback while painting, p99.9 over that of the callback of the same median length, times",
               Spread::of (spinningRatios).format (2),
               "at most 2");
    table.add ("the same for a callback that only interprets the message and builds its text, posting nothing, p99.9 microseconds",
               Spread::of (interpretingP999).format (2));
    table.add ("the same for the panel's callback with nothing painted, p99.9 microseconds", Spread::of (quietP999).format (2));
    table.add ("a thread that only reads the clock, same painting: gaps of 10 microseconds or more, a second / their median microseconds",
               Spread::of (gapsPerSecond).format (0) + " / " + Spread::of (gapMedians).format (1));
    table.add ("the same: its time lost in those gaps, %", Spread::of (gapsLost).format (2));
    table.add ("MIDI callback while painting, its slowest 0.1 % of calls, all runs: with a page fault / taken off the CPU",
               juce::String (tail) + ": " + juce::String (tailFaulted) + " / " + juce::String (tailPreempted));
    table.add ("MIDI callback while painting, maximum microseconds", Spread::of (maximum).format (1));
    table.add ("MIDI callback while painting, most CPU time charged to one call, microseconds", Spread::of (slowestCpu).format (1));
    table.add ("MIDI callbacks over 100 microseconds, all runs: taken off the CPU / gone to sleep waiting",
               juce::String (slow) + ": " + juce::String (preempted) + " / " + juce::String (blocked));
    table.add ("MIDI callbacks of any length gone to sleep waiting, all runs, of " + juce::String (calls) + " calls",
               juce::String (blockedAny) + " (the callback that only counts: " + juce::String (countingBlockedAny) + ")",
               "none");
}
