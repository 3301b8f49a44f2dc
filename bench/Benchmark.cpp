// Varnelo-QA's benchmark: how fast the panel takes a flood of controller
// messages, against the per-update callAsync posting it replaced, and how
// long the MIDI callback takes while the message thread is busy painting.
// Prints one table and writes it, with the date, commit and machine, to
// bench/RESULTS.md (or the file given with --results).
//
// Usage: VarneloBenchmark [--tiny] [--results FILE]
#include "CallAsyncBaseline.h"
#include "MainComponent.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <sys/resource.h>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// A seeded mix of what a controller sends: buttons, pads, faders, encoders
// and controllers that map to nothing.
std::vector<juce::MidiMessage> mixedMessages (int count, unsigned seed)
{
    std::mt19937 random (seed);
    auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    std::vector<juce::MidiMessage> messages;
    messages.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        switch (pick (0, 4))
        {
            case 0:
                messages.push_back (juce::MidiMessage::controllerEvent (1, pick (30, 43), pick (0, 1) * 127));
                break;
            case 1:
                messages.push_back (juce::MidiMessage::noteOn (1, pick (52, 67), (juce::uint8) pick (0, 127)));
                break;
            case 2:
                messages.push_back (juce::MidiMessage::controllerEvent (1, pick (73, 74), pick (0, 127)));
                break;
            case 3:
                messages.push_back (juce::MidiMessage::controllerEvent (1, pick (75, 78), pick (0, 1) * 127));
                break;
            default:
                messages.push_back (juce::MidiMessage::controllerEvent (1, pick (0, 29), pick (0, 127)));
                break;
        }
    }

    return messages;
}

void runLoopUntil (const std::function<bool()>& condition)
{
    while (! condition())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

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
    auto* marker = dynamic_cast<juce::Button*> (panel.getChildComponent (31)); // "cc16", which no message drives
    panel.setButtonStateAsync (marker, juce::Button::buttonDown);
    runLoopUntil ([marker] { return marker->getState() == juce::Button::buttonDown; });
    marker->setState (juce::Button::buttonNormal);

    const auto start = Clock::now();
    std::thread midiThread ([&] {
        for (const auto& message : messages)
            panel.handleIncomingMidiMessage (nullptr, message);

        panel.setButtonStateAsync (marker, juce::Button::buttonDown);
    });

    runLoopUntil ([marker] { return marker->getState() == juce::Button::buttonDown; });
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    midiThread.join();
    return seconds;
}

double floodThroughBaseline (const std::vector<juce::MidiMessage>& messages)
{
    CallAsyncBaseline baseline;
    const auto start = Clock::now();
    std::thread midiThread ([&] {
        for (const auto& message : messages)
            baseline.handle (message);

        baseline.postMarker();
    });

    runLoopUntil ([&baseline] { return baseline.markerLanded(); });
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    midiThread.join();
    return seconds;
}

// Microseconds each MIDI callback takes while the message thread paints the
// whole panel again and again.
std::vector<double> callbackTimesWhilePainting (const std::vector<juce::MidiMessage>& messages)
{
    MainComponent panel;
    auto* marker = dynamic_cast<juce::Button*> (panel.getChildComponent (31));
    std::atomic<bool> done { false };
    std::vector<double> times;
    times.reserve (messages.size());

    std::thread midiThread ([&] {
        for (const auto& message : messages)
        {
            const auto start = Clock::now();
            panel.handleIncomingMidiMessage (nullptr, message);
            times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
        }

        panel.setButtonStateAsync (marker, juce::Button::buttonDown);
        done = true;
    });

    while (! done || marker->getState() != juce::Button::buttonDown)
    {
        panel.createComponentSnapshot (panel.getLocalBounds()); // a full paint
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    midiThread.join();
    return times;
}

struct Summary
{
    double median, low, high;
};

Summary summarise (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return { values[values.size() / 2], values.front(), values.back() };
}

double percentile (std::vector<double>& sorted, double fraction)
{
    return sorted[std::min (sorted.size() - 1, (size_t) (fraction * (double) sorted.size()))];
}

juce::String number (double value, int decimals = 0)
{
    return decimals == 0 ? juce::String ((juce::int64) std::llround (value)) : juce::String (value, decimals);
}

juce::String rate (const Summary& secondsPerRun, int messages)
{
    return number (messages / secondsPerRun.median) + " (" + number (messages / secondsPerRun.high) + " to " + number (messages / secondsPerRun.low) + ")";
}

juce::String commandOutput (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command) ? process.readAllProcessOutput().trim() : juce::String();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    auto tiny = false;
    juce::File results = juce::File::getCurrentWorkingDirectory().getChildFile ("bench/RESULTS.md");

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--tiny")
            tiny = true;
        else if (argument == "--results" && i + 1 < argc)
            results = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
    }

    const auto repeats = tiny ? 2 : 5;
    const std::vector<int> sizes = tiny ? std::vector<int> { 1000, 2000, 4000 } : std::vector<int> { 10000, 100000, 1000000 };
    const auto baselineSize = tiny ? 2000 : 400000;
    const auto baselineRepeats = tiny ? 2 : 3;

    juce::StringArray rows;
    auto row = [&rows] (const juce::String& figure, const juce::String& value, const juce::String& target) {
        rows.add ("| " + figure + " | " + value + " | " + target + " |");
        std::cout << figure << ": " << value << std::endl;
    };

    // 1. Flood through the panel's MIDI callback from a second thread.
    std::map<int, Summary> flood;

    for (auto size : sizes)
    {
        const auto messages = mixedMessages (size, 1);
        std::vector<double> runs;

        for (int r = 0; r < repeats; ++r)
            runs.push_back (floodThroughPanel (messages));

        flood[size] = summarise (runs);
        row ("flood of " + juce::String (size) + " messages, messages a second (median, range)", rate (flood[size], size), size == sizes.back() ? "at least 1,000,000" : "");
    }

    const auto costAt = [&] (int size) { return flood[size].median / size; };
    row ("per-message cost at " + juce::String (sizes.back()) + " over that at " + juce::String (sizes.front()),
         number (costAt (sizes.back()) / costAt (sizes.front()), 2),
         "at most 1.5");
    row ("peak resident memory after the floods, MB", number (peakResidentMegabytes(), 1), "");

    // 2. The same flood through the per-update callAsync posting.
    {
        const auto messages = mixedMessages (baselineSize, 1);
        std::vector<double> panelRuns, baselineRuns;

        for (int r = 0; r < baselineRepeats; ++r)
        {
            panelRuns.push_back (floodThroughPanel (messages));
            baselineRuns.push_back (floodThroughBaseline (messages));
        }

        const auto panelTime = summarise (panelRuns), baselineTime = summarise (baselineRuns);
        row ("callAsync baseline, " + juce::String (baselineSize) + " messages, messages a second", rate (baselineTime, baselineSize), "");
        row ("panel over callAsync baseline at " + juce::String (baselineSize) + " messages, times faster",
             number (baselineTime.median / panelTime.median, 1) + " (" + number (baselineTime.low / panelTime.high, 1) + " to " + number (baselineTime.high / panelTime.low, 1) + ")",
             "at least 50");
    }

    // 3. MIDI callback time while the message thread paints.
    {
        auto times = callbackTimesWhilePainting (mixedMessages (tiny ? 5000 : 200000, 2));
        std::sort (times.begin(), times.end());
        row ("MIDI callback while painting, microseconds: p50 / p99 / p99.9 / max",
             number (percentile (times, 0.5), 2) + " / " + number (percentile (times, 0.99), 2) + " / " + number (percentile (times, 0.999), 2) + " / " + number (times.back(), 1),
             "p99.9 at most 20");
    }

    const auto commit = commandOutput ({ "git", "rev-parse", "--short", "HEAD" });
    juce::String report;
    report << "# Benchmark results\n\n"
           << "Run " << juce::Time::getCurrentTime().toString (true, true, false, true) << ", commit " << (commit.isEmpty() ? "unknown" : commit)
           << ", on " << juce::SystemStats::getNumCpus() << " cores (" << juce::SystemStats::getCpuModel() << ")"
           << (tiny ? ", tiny sizes (a smoke run, not a measurement)" : "") << ".\n"
           << "Each figure is the median of " << repeats << " runs, with the range in brackets.\n\n"
           << "| figure | value | target |\n|---|---|---|\n"
           << rows.joinIntoString ("\n") << "\n";

    if (! results.getParentDirectory().createDirectory() || ! results.replaceWithText (report))
    {
        std::cerr << "could not write " << results.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "written to " << results.getFullPathName() << std::endl;
    return 0;
}
