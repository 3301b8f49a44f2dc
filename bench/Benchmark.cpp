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
// not to measure. The command line is usageText below; an argument it does
// not know prints that and exits with 2.
#include "AppFigure.h"
#include "ChildProcess.h"
#include "PixelFigure.h"
#include "QueueFigure.h"
#include "ReplugFigure.h"
#include "ResultTable.h"
#include "SequencerFigure.h"
#include "VirtualDisplay.h"
#include "WindowFigure.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{
// The command line the benchmark takes, printed whenever it is not understood.
constexpr const char* usageText =
    "Usage: VarneloBenchmark [--tiny] [--results FILE]\n"
    "       VarneloBenchmark --queue [--tiny] [--results FILE]   (the floods, beside the callAsync\n"
    "                              baseline, and the MIDI callback's times only: the figures of\n"
    "                              the panel's update queue)\n"
    "       VarneloBenchmark --pixels [--tiny] [--results FILE]   (MIDI to pixels only)\n"
    "       VarneloBenchmark --sequencer [--tiny]   (the sequencer and re-plug figures only,\n"
    "                              where /dev/snd/seq exists)\n"
    "       VarneloBenchmark --idle [--tiny] [--results FILE]   (the real app's figures only:\n"
    "                              its idle cost, alone and beside a bare window, and the\n"
    "                              start-up and memory of the same runs)\n"
    "--tiny runs every figure on tiny sizes, to see that it runs, not to measure; the table\n"
    "goes to bench/RESULTS.md unless --results names another file.\n";

// What the command line asks for; see the usage above.
struct Options
{
    bool tiny = false, sequencerOnly = false, queueOnly = false, idleOnly = false, pixelsOnly = false;
    juce::File results = juce::File::getCurrentWorkingDirectory().getChildFile ("bench/RESULTS.md");
};

// The options, or nothing (and says why) for an argument it does not know or
// a --results without its file: a typo must not start the hour-long full run.
std::optional<Options> parseOptions (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--tiny")
            options.tiny = true;
        else if (argument == "--sequencer")
            options.sequencerOnly = true;
        else if (argument == "--queue")
            options.queueOnly = true;
        else if (argument == "--idle")
            options.idleOnly = true;
        else if (argument == "--pixels")
            options.pixelsOnly = true;
        else if (argument == "--results" && i + 1 < argc)
            options.results = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
        {
            std::cerr << "VarneloBenchmark: " << (argument == "--results" ? "--results needs a file" : "unknown argument " + argument.toStdString())
                      << "\n"
                      << usageText;
            return std::nullopt;
        }
    }

    return options;
}

// The run inside the VM (--sequencer): no display, only the sequencer, its
// rows handed on to the run that booted the VM.
int measureSequencerFiguresHere (bool tiny)
{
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

// The machine's load average over the last minute, as /proc/loadavg gives it.
juce::String loadAverage()
{
    return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
}

// What the command prints, trimmed; empty where it cannot be started or
// has not finished printing within ten seconds.
juce::String commandOutput (const juce::StringArray& command)
{
    ChildProcess::Options options;

    for (const auto& word : command)
        options.command.push_back (word.toStdString());

    options.output = ChildProcess::Stream::pipe;

    try
    {
        ChildProcess process (options);
        std::string output;

        if (! process.readOutput (output, 10000))
            return {};

        process.waitForExit (10000);
        return juce::String (output).trim();
    }
    catch (const std::runtime_error&)
    {
        return {};
    }
}

// What the run measures: the commit checked out when it starts, which
// tools/bench.sh has just built, with "-dirty" for changes not committed.
juce::String commitAtStart()
{
    return commandOutput ({ "git", "describe", "--always", "--dirty", "--abbrev=7" });
}

// Writes the table, with the date, the commit and load at the start, and the
// machine, to the results file; false (and says so) if it cannot.
bool writeResults (const Options& options, const ResultTable& table, const juce::String& loadAtStart, const juce::String& commit)
{
    const auto& results = options.results;
    juce::String report;
    report << "# Benchmark results\n\n"
           << "Run " << juce::Time::getCurrentTime().toString (true, true, false, true) << ", commit " << (commit.isEmpty() ? "unknown" : commit)
           << ", on " << juce::SystemStats::getNumCpus() << " cores (" << juce::SystemStats::getCpuModel() << ")"
           << (options.tiny ? ", tiny sizes (a smoke run, not a measurement)" : "") << (options.queueOnly ? ", the update queue's figures only" : "")
           << (options.idleOnly ? ", the real app's figures only" : "") << "; load average " << loadAtStart << " at the start, "
           << loadAverage() << " at the end.\n"
           << "Each value is the median over repeated runs, with their range in brackets.\n\n"
           << "| figure | value | target |\n|---|---|---|\n"
           << table.markdownRows() << "\n";

    if (! results.getParentDirectory().createDirectory() || ! results.replaceWithText (report))
    {
        std::cerr << "could not write " << results.getFullPathName() << std::endl;
        return false;
    }

    std::cout << "written to " << results.getFullPathName() << std::endl;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const auto parsed = parseOptions (argc, argv);

    if (! parsed)
        return 2;

    const auto& options = *parsed;
    const auto tiny = options.tiny;

    if (options.sequencerOnly)
        return measureSequencerFiguresHere (tiny);

    // The display comes before anything that could connect to one.
    VirtualDisplay display ("1920x1080x24");

    if (! display.isRunning())
    {
        std::cerr << "VarneloBenchmark: " << display.problem() << std::endl;
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto loadAtStart = loadAverage();
    const auto commit = commitAtStart();
    ResultTable table;

    // The MIDI-to-pixels figure alone.
    if (options.pixelsOnly)
    {
        PixelFigure::measure (table, tiny);
        return writeResults (options, table, loadAtStart, commit) ? 0 : 1;
    }

    // Every figure but those of the update queue (1 to 3), which run in any case but --idle.
    const auto allFigures = ! options.queueOnly && ! options.idleOnly;

    // 1. Flood through the panel's MIDI callback from a second thread.
    if (! options.idleOnly)
        QueueFigure::floods (table, tiny);

    // 2. The same flood through the per-update callAsync posting.
    if (! options.idleOnly)
        QueueFigure::againstCallAsync (table, tiny);

    // 3. MIDI callback time while the message thread paints.
    if (! options.idleOnly)
        QueueFigure::callbackWhilePainting (table, tiny);

    // 4 and 5. The panel in a real window on the virtual display.
    if (allFigures)
        WindowFigure::measure (table, tiny);

    // 11. From the MIDI callback to the pixels the X server holds, beside a
    // bare JUCE component.
    if (allFigures)
        PixelFigure::measure (table, tiny);

    // 6, 9 and 10. Through the real ALSA sequencer, re-plugging the
    // controller there and as a USB device, in the VM where this machine has
    // none (one boot), through this same executable.
    if (allFigures)
        SequencerFigure::runInVm (table, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), tiny);

    // 7 and 8. The real app: start-up to its first frame, then idle.
    if (! options.queueOnly)
        AppFigure::measure (table, tiny);

    return writeResults (options, table, loadAtStart, commit) ? 0 : 1;
}
