/*
 * Times how long a MIDI message takes to change a button on the message thread, and counts how
 * many frames a second the window paints under load, then adds the results to a table. In each
 * measurement a second thread sends on a fixed schedule while the message thread waits inside its
 * own loop, so that updates and paints go on during the wait. The sender's time stamps are read
 * only after it is joined. One window serves every run, so a run starts from whatever state the
 * one before it left.
 */
#include "WindowFigure.h"
#include "ControllerDescription.h"
#include "MessageLoop.h"
#include "RandomMessages.h"
#include "Spread.h"
#include "WindowedPanel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// Records when a button's state changes: for the benchmark's streams, each
// message changes one button's state once, so this is when its update ran.
// Message thread.
struct StateChangeTimes final : juce::Button::Listener
{
    // Pure virtual in the listener, so it needs a body; only state changes are timed.
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override { times.push_back (Clock::now()); }
    std::vector<Clock::time_point> times;
};

void runLoopFor (double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);
    // Waits with the message loop running, so that pending updates and paints are dealt with
    // before a measurement starts.
    sleepInMessageLoopUntil ([end] { return Clock::now() >= end; });
}

// Milliseconds from the MIDI callback's start to the button's state change on
// the message thread, for a steady stream that presses and releases "cc1".
std::vector<double> callbackToUpdate (WindowedPanel& window, int perSecond, double seconds)
{
    auto& panel = window.getPanel();
    auto* button = dynamic_cast<juce::Button*> (panel.getChildComponent (ControlTable::positionOf (ControllerDescription::Kind::ccButton, 0))); // "cc1", controller 30
    runLoopFor (0.3);

    const auto count = (int) (perSecond * seconds);
    // The first message must change the state, or it would leave no time stamp. With the button
    // up, message 0 presses and message 1 releases; with it already down, message 0 releases and
    // message 1 presses.
    const auto pressFirst = button->getState() != juce::Button::buttonDown;
    std::vector<Clock::time_point> sent ((size_t) count);
    StateChangeTimes landed;
    // Room for every stamp up front, so that no reallocation falls inside a measured update.
    landed.times.reserve ((size_t) count);
    button->addListener (&landed);
    std::atomic<bool> done { false };

    std::thread midiThread ([&] {
        const auto start = Clock::now();

        for (int i = 0; i < count; ++i)
        {
            // Each due time is reckoned from the start, so one late wake-up does not delay the
            // whole schedule: at 10000 a second, message 3 is due 300 microseconds after it.
            std::this_thread::sleep_until (start + std::chrono::nanoseconds ((long long) (1e9 * i / perSecond)));
            const auto press = (i % 2 == 0) == pressFirst;
            sent[(size_t) i] = Clock::now();
            // Called straight from this thread, as a MIDI callback would be; the stamp just before
            // it makes the callback's own work part of the latency.
            panel.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 30, press ? 127 : 0));
        }

        done = true;
    });

    // Ends the wait even if some changes never land: a 5 second stream is given up after 35
    // seconds.
    const auto limit = Clock::now() + std::chrono::duration<double> (seconds + 30.0);
    sleepInMessageLoopUntil ([&] { return (done && landed.times.size() >= (size_t) count) || Clock::now() > limit; });
    midiThread.join();
    // The listener is a local, so the button must let go of it before this function returns.
    button->removeListener (&landed);

    std::vector<double> latencies;

    for (size_t i = 0; i < std::min (sent.size(), landed.times.size()); ++i)
        latencies.push_back (std::chrono::duration<double, std::milli> (landed.times[i] - sent[i]).count());

    // Ascending order, so the caller can take the last element as the maximum.
    std::sort (latencies.begin(), latencies.end());
    return latencies;
}

// The floor under the figure above: milliseconds from a post by another
// thread to its message running on the message thread, for bare messages at
// the same steady rate (no panel change, so nothing to paint). What this
// machine's scheduler and message loop take alone.
std::vector<double> bareMessageLatencies (int perSecond, double seconds)
{
    runLoopFor (0.3);
    const auto count = (int) (perSecond * seconds);
    std::vector<Clock::time_point> sent ((size_t) count), landed ((size_t) count);
    std::atomic<int> ran { 0 };
    std::atomic<bool> done { false };

    std::thread poster ([&] {
        const auto start = Clock::now();

        for (int i = 0; i < count; ++i)
        {
            std::this_thread::sleep_until (start + std::chrono::nanoseconds ((long long) (1e9 * i / perSecond)));
            sent[(size_t) i] = Clock::now();
            juce::MessageManager::callAsync ([&landed, &ran, i] {
                landed[(size_t) i] = Clock::now();
                ++ran;
            });
        }

        done = true;
    });

    // Every posted message must have run before this returns, because each one holds references to
    // landed and ran, which are locals here.
    sleepInMessageLoopUntil ([&] { return done && ran.load() == count; });
    poster.join();

    std::vector<double> latencies;

    for (size_t i = 0; i < sent.size(); ++i)
        latencies.push_back (std::chrono::duration<double, std::milli> (landed[i] - sent[i]).count());

    std::sort (latencies.begin(), latencies.end());
    return latencies;
}

// Frames a second the window paints while a steady mixed stream arrives.
double framesPerSecondDuring (WindowedPanel& window, int perSecond, double seconds)
{
    auto& panel = window.getPanel();
    // Built before the clock starts, so that making the messages does not slow the sender.
    const auto messages = controllerMix ((int) (perSecond * seconds), 3);
    runLoopFor (0.3);
    std::atomic<bool> done { false };

    // The window counts from its creation, so only the difference belongs to this run.
    const auto framesBefore = window.framesPainted();
    const auto start = Clock::now();
    std::thread midiThread ([&] {
        for (size_t i = 0; i < messages.size(); ++i)
        {
            std::this_thread::sleep_until (start + std::chrono::nanoseconds ((long long) (1e9 * (double) i / perSecond)));
            panel.handleIncomingMidiMessage (nullptr, messages[i]);
        }

        done = true;
    });

    sleepInMessageLoopUntil ([&] { return done.load(); });
    // The measured time, not the nominal one, so a sender that falls behind does not inflate the
    // rate: 300 frames over 12 seconds count as 25 a second, not 30.
    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
    const auto frames = window.framesPainted() - framesBefore;
    midiThread.join();
    return frames / elapsed;
}

// Callback to update at 1,000 and 10,000 messages a second, each with the
// floor of a bare message at the same rate.
void addCallbackToUpdateRows (ResultTable& table, WindowedPanel& window, bool tiny)
{
    const auto latencySeconds = tiny ? 0.3 : 5.0;

    for (auto perSecond : { 1000, 10000 })
    {
        std::vector<double> p50, p99, maximum;

        for (int r = 0; r < (tiny ? 1 : 3); ++r)
        {
            const auto latencies = callbackToUpdate (window, perSecond, latencySeconds);

            // A run without a single state change has no percentiles, and back() on an empty
            // vector is undefined.
            if (latencies.empty())
                continue;

            p50.push_back (Spread::percentile (latencies, 0.5));
            p99.push_back (Spread::percentile (latencies, 0.99));
            maximum.push_back (latencies.back());
        }

        const auto prefix = "callback to update at " + juce::String (perSecond) + " a second, in a window, ";

        // The three vectors are filled together, so one being empty means that no run gave a
        // figure.
        if (p99.empty())
        {
            table.add (prefix + "milliseconds", "no update landed", "");
            continue;
        }

        table.add (prefix + "p50 milliseconds", Spread::of (p50).format (3));
        table.add (prefix + "p99 milliseconds", Spread::of (p99).format (3), perSecond == 1000 ? "at most 1" : "at most 2");
        table.add (prefix + "maximum milliseconds", Spread::of (maximum).format (2));

        std::vector<double> bareP99;

        for (int r = 0; r < (tiny ? 1 : 3); ++r)
            bareP99.push_back (Spread::percentile (bareMessageLatencies (perSecond, latencySeconds), 0.99));

        table.add ("the same for a bare message, no panel change (this machine's floor), p99 milliseconds", Spread::of (bareP99).format (3));
    }
}

void addFramesPaintedRow (ResultTable& table, WindowedPanel& window, bool tiny)
{
    std::vector<double> rates;

    for (int r = 0; r < (tiny ? 1 : 3); ++r)
        rates.push_back (framesPerSecondDuring (window, 50000, tiny ? 1.0 : 10.0));

    table.add ("frames painted a second during " + juce::String (tiny ? 1 : 10) + " s of 50000 messages a second", Spread::of (rates).format (1), "at least 30");
}
} // namespace

void WindowFigure::measure (ResultTable& table, bool tiny)
{
    WindowedPanel window;
    // Gives the new window time to appear and do its first painting outside the measurements.
    runLoopFor (1.0);
    addCallbackToUpdateRows (table, window, tiny);
    addFramesPaintedRow (table, window, tiny);
}
