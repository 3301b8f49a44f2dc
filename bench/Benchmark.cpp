// Varnelo-QA's benchmark: how fast the panel takes a flood of controller
// messages, against the per-update callAsync posting it replaced; how long
// the MIDI callback takes while the message thread is busy painting; how
// soon an update lands and how often the window paints, in a real window;
// what arrives through the real ALSA sequencer, and how soon a re-plugged
// controller is heard again (in a VM where there is none); and the real
// app's idle cost, alone and against a bare JUCE window's beside it, and its
// start-up. Prints one table and writes it, with the
// date, commit and machine, to bench/RESULTS.md (or the file given with
// --results). --tiny runs every figure on tiny sizes, to see that it runs,
// not to measure.
//
// Usage: VarneloBenchmark [--tiny] [--results FILE]
//        VarneloBenchmark --queue [--tiny] [--results FILE]   (the floods and
//                                                  the MIDI callback's times
//                                                  only: the figures of the
//                                                  panel's update queue)
//        VarneloBenchmark --sequencer [--tiny]   (the sequencer and re-plug
//                                                  figures only, where
//                                                  /dev/snd/seq exists)
//        VarneloBenchmark --idle [--tiny] [--results FILE]   (the real app's
//                                                  figures only: its idle
//                                                  cost, alone and beside a
//                                                  bare window, and the
//                                                  start-up and memory of
//                                                  the same runs)
#include "ControllerDescription.h"
#include "ControllerWatch.h"
#include "CountingWiring.h"
#include "MainComponent.h"
#include "MessageLoop.h"
#include "MidiInputList.h"
#include "QueueFigure.h"
#include "RandomMessages.h"
#include "ReplugFigure.h"
#include "ResultTable.h"
#include "SequencerFigure.h"
#include "SpawnedProcess.h"
#include "Spread.h"
#include "VirtualDisplay.h"
#include "WindowFigure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

//==============================================================================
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
    juce::String connectedInputId;
    CountingWiring wiring;
    connectedInputId = ControllerWatch::runPass (listInputs(), connectedInputId, false, wiring);
    const auto start = Clock::now();

    for (int i = 0; i < passes; ++i)
        connectedInputId = ControllerWatch::runPass (listInputs(), connectedInputId, false, wiring);

    return std::chrono::duration<double, std::nano> (Clock::now() - start).count() / passes;
}

// The CPU shares (% of one core) of the app and of a bare JUCE window, idling
// side by side for the same seconds, each on a virtual display of its own
// (the same kind of screen for both); negative if either did not run.
struct IdleShares
{
    double app = -1.0, bare = -1.0;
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

    const auto appBefore = app->threadRunSeconds(), bareBefore = bare->threadRunSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const auto appCpu = app->threadRunSeconds() - appBefore, bareCpu = bare->threadRunSeconds() - bareBefore;
    const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    if (! app->isRunning() || ! bare->isRunning())
        return {};

    app->terminate();
    bare->terminate();
    return { 100.0 * appCpu / elapsed, 100.0 * bareCpu / elapsed };
}

// The machine's load average over the last minute, as /proc/loadavg gives it.
juce::String loadAverage()
{
    return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
}

juce::String commandOutput (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command) ? process.readAllProcessOutput().trim() : juce::String();
}
} // namespace

int main (int argc, char** argv)
{
    auto tiny = false, sequencerOnly = false, queueOnly = false, idleOnly = false;
    juce::File results = juce::File::getCurrentWorkingDirectory().getChildFile ("bench/RESULTS.md");

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--tiny")
            tiny = true;
        else if (argument == "--sequencer")
            sequencerOnly = true;
        else if (argument == "--queue")
            queueOnly = true;
        else if (argument == "--idle")
            idleOnly = true;
        else if (argument == "--results" && i + 1 < argc)
            results = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
    }

    if (sequencerOnly)
    {
        // In the VM: no display, only the sequencer.
        unsetenv ("DISPLAY");
        juce::ScopedJuceInitialiser_GUI juce;
        ResultTable forwarded (true);
        SequencerFigure::measure (forwarded, tiny);
        ReplugFigure::measure (forwarded, tiny);

        // The controller as a USB device through the kernel (as root, with
        // the gadget modules): its re-plug first, which finds whether one can be made.
        const auto usbProblem = ReplugFigure::measureUsb (forwarded, tiny);
        SequencerFigure::measureUsb (forwarded, tiny, usbProblem);
        return 0;
    }

    // The display comes before anything that could connect to one.
    VirtualDisplay display ("1920x1080x24");

    if (! display.isRunning())
    {
        std::cerr << "VarneloBenchmark: " << display.problem() << std::endl;
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto loadAtStart = loadAverage();
    const auto benchmarkExecutable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    ResultTable table;

    // Every figure but those of the update queue, which run in any case but --idle.
    const auto allFigures = ! queueOnly && ! idleOnly;

    // 1. Flood through the panel's MIDI callback from a second thread.
    if (! idleOnly)
        QueueFigure::floods (table, tiny);

    // 2. The same flood through the per-update callAsync posting.
    if (allFigures)
        QueueFigure::againstCallAsync (table, tiny);

    // 3. MIDI callback time while the message thread paints.
    if (! idleOnly)
        QueueFigure::callbackWhilePainting (table, tiny);

    // 4 and 5. The panel in a real window on the virtual display.
    if (allFigures)
        WindowFigure::measure (table, tiny);

    // 6 and 9. Through the real ALSA sequencer, and re-plugging the
    // controller there, in the VM where this machine has none (one boot).
    if (allFigures)
        SequencerFigure::runInVm (table, benchmarkExecutable, tiny);

    // 7 and 8. The real app: start-up to its first frame, then idle.
    if (! queueOnly)
    {
        std::vector<double> firstFrame, idleShare, resident;
        const auto starts = tiny ? 1 : 5, idleRuns = tiny ? 1 : 3;
        const auto idleSeconds = tiny ? 1.0 : 30.0;

        for (int r = 0; r < starts; ++r)
        {
            const auto frameLog = juce::File::createTempFile ("varnelo-frames");
            SpawnedProcess app ({ VARNELO_APP }, { "LD_PRELOAD=" VARNELO_FIRST_FRAME_SHIM, "VARNELO_BENCH_FRAME_LOG=" + frameLog.getFullPathName() });
            const auto milliseconds = firstFrameMilliseconds (app, frameLog);

            if (milliseconds >= 0.0)
                firstFrame.push_back (milliseconds);

            if (r < idleRuns && app.isRunning())
            {
                std::this_thread::sleep_for (std::chrono::seconds (tiny ? 0 : 2));
                const auto cpuBefore = app.cpuSeconds();
                const auto start = Clock::now();
                std::this_thread::sleep_for (std::chrono::duration<double> (idleSeconds));
                const auto cpu = app.cpuSeconds() - cpuBefore;
                idleShare.push_back (100.0 * cpu / std::chrono::duration<double> (Clock::now() - start).count());
                resident.push_back (app.residentMegabytes());
            }

            frameLog.deleteFile();
        }

        table.add ("app idle for " + Spread::number (idleSeconds) + " s (watch loop only), CPU as % of one core",
                   idleShare.empty() ? juce::String ("not measured") : Spread::of (idleShare).format (3));

        // The same against the framework's own floor: the app and a bare
        // window side by side, each starting first in turn.
        std::vector<double> appShares, bareShares, ratios;

        for (int r = 0; r < (tiny ? 1 : 4); ++r)
        {
            const auto shares = idleBesideABareWindow (r % 2 == 0, tiny ? 1.0 : 3.0, idleSeconds);

            if (shares.app < 0.0 || shares.bare <= 0.0)
                continue;

            appShares.push_back (shares.app);
            bareShares.push_back (shares.bare);
            ratios.push_back (shares.app / shares.bare);
        }

        const auto side = " idle for " + Spread::number (idleSeconds) + " s, side by side, CPU as % of one core";
        table.add ("app" + side, appShares.empty() ? juce::String ("not measured") : Spread::of (appShares).format (3));
        table.add ("bare JUCE window" + side, bareShares.empty() ? juce::String ("not measured") : Spread::of (bareShares).format (3));
        table.add ("app idle CPU over the bare window's, times", ratios.empty() ? juce::String ("not measured") : Spread::of (ratios).format (3), "at most 1.05");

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
        const MidiInputList inputList;
        table.add ("one watch pass listing this machine's inputs (" + juce::String (inputList.list().size()) + "), microseconds",
                   Spread::number (watchPassNanoseconds ([&] { return inputList.list(); }, tiny ? 10 : 200) / 1000.0, 1));
        table.add ("app start, exec to first painted frame, milliseconds",
                   firstFrame.empty() ? juce::String ("no frame seen") : Spread::of (firstFrame).format (1),
                   "at most 300");
        table.add ("app idle resident memory, MB", resident.empty() ? juce::String ("not measured") : Spread::of (resident).format (1), "at most 50");
    }

    const auto commit = commandOutput ({ "git", "rev-parse", "--short", "HEAD" });
    juce::String report;
    report << "# Benchmark results\n\n"
           << "Run " << juce::Time::getCurrentTime().toString (true, true, false, true) << ", commit " << (commit.isEmpty() ? "unknown" : commit)
           << ", on " << juce::SystemStats::getNumCpus() << " cores (" << juce::SystemStats::getCpuModel() << ")"
           << (tiny ? ", tiny sizes (a smoke run, not a measurement)" : "") << (queueOnly ? ", the update queue's figures only" : "")
           << (idleOnly ? ", the real app's figures only" : "") << "; load average " << loadAtStart << " at the start, "
           << loadAverage() << " at the end.\n"
           << "Each value is the median over repeated runs, with their range in brackets.\n\n"
           << "| figure | value | target |\n|---|---|---|\n"
           << table.markdownRows() << "\n";

    if (! results.getParentDirectory().createDirectory() || ! results.replaceWithText (report))
    {
        std::cerr << "could not write " << results.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "written to " << results.getFullPathName() << std::endl;
    return 0;
}
