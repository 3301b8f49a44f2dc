#include "AppFigure.h"
#include "ControllerWatch.h"
#include "CountingWiring.h"
#include "MidiInputList.h"
#include "SpawnedProcess.h"
#include "Spread.h"
#include "VirtualDisplay.h"

#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// The real app, started with the frame-noting shim: milliseconds from the
// spawn to the first image of the whole 800 by 600 panel put on the screen.
double firstFrameMilliseconds (SpawnedProcess& app, const juce::File& frameLog)
{
    const auto limit = Clock::now() + std::chrono::seconds (60);

    while (Clock::now() < limit && app.isRunning())
    {
        for (const auto& line : juce::StringArray::fromLines (frameLog.loadFileAsString()))
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", {});

            if (fields.size() == 3 && fields[1].getIntValue() >= 800 && fields[2].getIntValue() >= 600)
            {
                const auto at = std::chrono::duration<double> (fields[0].getDoubleValue());
                return std::chrono::duration<double, std::milli> (at - app.startTime().time_since_epoch()).count();
            }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return -1.0;
}

// Nanoseconds a watch pass takes, given the list, the controller listed and wired.
double watchPassNanoseconds (const std::function<juce::Array<ControllerWatch::ListedInput>()>& listInputs, int passes)
{
    ControllerWatch::State watch;
    CountingWiring wiring;
    watch = ControllerWatch::runPass (listInputs(), watch, ControllerWatch::Gone::no, wiring, wiring);
    const auto start = Clock::now();

    for (int i = 0; i < passes; ++i)
        watch = ControllerWatch::runPass (listInputs(), watch, ControllerWatch::Gone::no, wiring, wiring);

    return std::chrono::duration<double, std::nano> (Clock::now() - start).count() / passes;
}

// The CPU shares (% of one core) of the app and of a bare JUCE window, idling
// side by side for the same seconds, each on a virtual display of its own
// (the same kind of screen for both); negative if either did not run.
struct IdleShares
{
    double app = -1.0, bare = -1.0;
    double appOwn = -1.0; // of the app's, its threads beyond the message and timer threads (the controller watch)
};

IdleShares idleBesideABareWindow (bool appFirst, double settleSeconds, double seconds)
{
    const auto screen = juce::String ("1280x1024x24");

    // The two start at once, as each takes seconds to come up.
    std::unique_ptr<VirtualDisplay> bareDisplayStarting;
    std::thread starter ([&] { bareDisplayStarting = std::make_unique<VirtualDisplay> (screen, VirtualDisplay::Environment::leaveDisplay); });
    VirtualDisplay appDisplay (screen, VirtualDisplay::Environment::leaveDisplay);
    starter.join();
    auto& bareDisplay = *bareDisplayStarting;

    if (! appDisplay.isRunning() || ! bareDisplay.isRunning())
        return {};

    std::unique_ptr<SpawnedProcess> app, bare;
    const auto startApp = [&] { app = std::make_unique<SpawnedProcess> (juce::StringArray { VARNELO_APP }, juce::StringArray { "DISPLAY=" + appDisplay.getName() }); };
    const auto startBare = [&] { bare = std::make_unique<SpawnedProcess> (juce::StringArray { VARNELO_BARE_WINDOW }, juce::StringArray { "DISPLAY=" + bareDisplay.getName() }); };

    if (appFirst)
    {
        startApp();
        startBare();
    }
    else
    {
        startBare();
        startApp();
    }

    // Both open their windows and settle into idling.
    std::this_thread::sleep_for (std::chrono::duration<double> (settleSeconds));

    const auto appBefore = app->threadRunSeconds(), bareBefore = bare->threadRunSeconds(), appOwnBefore = app->threadRunSeconds (false);
    const auto start = Clock::now();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const auto appCpu = app->threadRunSeconds() - appBefore, bareCpu = bare->threadRunSeconds() - bareBefore;
    const auto appOwnCpu = app->threadRunSeconds (false) - appOwnBefore;
    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    if (! app->isRunning() || ! bare->isRunning())
        return {};

    app->terminate();
    bare->terminate();
    return { 100.0 * appCpu / elapsed, 100.0 * bareCpu / elapsed, 100.0 * appOwnCpu / elapsed };
}

// The runs' spread, or what stands in the table where no run gave a value.
juce::String spreadOr (const std::vector<double>& runs, int decimals, const juce::String& none)
{
    return runs.empty() ? none : Spread::of (runs).format (decimals);
}

// What each start of the app gave: its first frame and, for the first few,
// its idle share and resident memory.
struct StartUps
{
    std::vector<double> firstFrame, idleShare, resident;
};

StartUps startAndIdle (bool tiny, double idleSeconds)
{
    StartUps runs;
    const auto starts = tiny ? 1 : 5, idleRuns = tiny ? 1 : 3;

    for (int r = 0; r < starts; ++r)
    {
        const auto frameLog = juce::File::createTempFile ("varnelo-frames");
        SpawnedProcess app ({ VARNELO_APP }, { "LD_PRELOAD=" VARNELO_FIRST_FRAME_SHIM, "VARNELO_BENCH_FRAME_LOG=" + frameLog.getFullPathName() });
        const auto milliseconds = firstFrameMilliseconds (app, frameLog);

        if (milliseconds >= 0.0)
            runs.firstFrame.push_back (milliseconds);

        if (r < idleRuns && app.isRunning())
        {
            std::this_thread::sleep_for (std::chrono::seconds (tiny ? 0 : 2));
            const auto cpuBefore = app.cpuSeconds();
            const auto start = Clock::now();
            std::this_thread::sleep_for (std::chrono::duration<double> (idleSeconds));
            const auto cpu = app.cpuSeconds() - cpuBefore;
            runs.idleShare.push_back (100.0 * cpu / std::chrono::duration<double> (Clock::now() - start).count());
            runs.resident.push_back (app.residentMegabytes());
        }

        frameLog.deleteFile();
    }

    return runs;
}

// The idle share against the framework's own floor: the app and a bare
// window side by side, each starting first in turn. The ratio is of the two
// programs' CPU time over all rounds (each round lasts as long), which the
// noise of any one round moves less than a median of the rounds' own
// ratios; their range is shown beside it.
void addSideBySideRows (ResultTable& table, bool tiny, double idleSeconds)
{
    std::vector<double> appShares, bareShares, ratios, appOwnShares;

    for (int r = 0; r < (tiny ? 1 : 8); ++r)
    {
        const auto shares = idleBesideABareWindow (r % 2 == 0, tiny ? 1.0 : 3.0, idleSeconds);

        if (shares.app < 0.0 || shares.bare <= 0.0)
            continue;

        appShares.push_back (shares.app);
        bareShares.push_back (shares.bare);
        ratios.push_back (shares.app / shares.bare);
        appOwnShares.push_back (shares.appOwn);
    }

    const auto side = " idle for " + Spread::number (idleSeconds) + " s, side by side, CPU as % of one core";
    table.add ("app" + side, spreadOr (appShares, 3, "not measured"));
    table.add ("bare JUCE window" + side, spreadOr (bareShares, 3, "not measured"));

    auto ratio = juce::String ("not measured");

    if (! ratios.empty())
    {
        const auto total = [] (const std::vector<double>& shares) { return std::accumulate (shares.begin(), shares.end(), 0.0); };
        const auto rounds = Spread::of (ratios);
        ratio = Spread::number (total (appShares) / total (bareShares), 3) + " (rounds " + Spread::number (rounds.low, 3) + " to "
                + Spread::number (rounds.high, 3) + ", " + juce::String ((int) ratios.size()) + " rounds)";
    }

    table.add ("app idle CPU over the bare window's, all rounds, times", ratio, "at most 1.05");

    // What of the difference is the app's own work, and what the same
    // framework threads costing more or less from one process to the next.
    table.add ("of the app's, its threads beyond JUCE's message and timer threads (the controller watch), CPU as % of one core",
               spreadOr (appOwnShares, 3, "not measured"));

    if (! ratios.empty())
    {
        const auto total = [] (const std::vector<double>& shares) { return std::accumulate (shares.begin(), shares.end(), 0.0); };
        table.add ("the app's message and timer threads over the bare window's, all rounds, times",
                   Spread::number ((total (appShares) - total (appOwnShares)) / total (bareShares), 3));
    }
}

// A watch pass over a fixed list with the controller in it, and over this
// machine's own inputs as the app lists them.
void addWatchPassRows (ResultTable& table, bool tiny)
{
    const auto listedInputs = [] {
        using Input = ControllerWatch::ListedInput;
        juce::Array<Input> inputs;
        inputs.add (Input { { "Midi Through Port-0", "14-0" }, "14", "Midi Through" },
                    Input { { "Other Keyboard", "24-0" }, "24", "Other Keyboard" },
                    Input { { "varnelo MIDI 1", "28-0" }, "28", "varnelo" },
                    Input { { "varnelo MIDI 2", "28-1" }, "28", "varnelo" });
        return inputs;
    };
    table.add ("one watch pass over a list of four inputs, nanoseconds", Spread::number (watchPassNanoseconds (listedInputs, tiny ? 1000 : 1000000), 1));
    MidiInputList inputList;
    table.add ("one watch pass listing this machine's inputs (" + juce::String (inputList.list().size()) + "), microseconds",
               Spread::number (watchPassNanoseconds ([&] { return inputList.list(); }, tiny ? 10 : 200) / 1000.0, 1));
}
} // namespace

void AppFigure::measure (ResultTable& table, bool tiny)
{
    const auto idleSeconds = tiny ? 1.0 : 30.0;
    const auto runs = startAndIdle (tiny, idleSeconds);

    table.add ("app idle for " + Spread::number (idleSeconds) + " s (watch loop only), CPU as % of one core",
               spreadOr (runs.idleShare, 3, "not measured"));
    addSideBySideRows (table, tiny, idleSeconds);
    addWatchPassRows (table, tiny);
    table.add ("app start, exec to first painted frame, milliseconds", spreadOr (runs.firstFrame, 1, "no frame seen"), "at most 300");
    table.add ("app idle resident memory, MB", spreadOr (runs.resident, 1, "not measured"), "at most 50");
}
