#include "SequencerFigure.h"
#include "ChildProcess.h"
#include "ControllerDescription.h"
#include "ControllerWatch.h"
#include "CountingWiring.h"
#include "MainComponent.h"
#include "MessageLoop.h"
#include "MidiInputList.h"
#include "SequencerInput.h"
#include "SequencerTap.h"
#include "SpawnedProcess.h"
#include "Spread.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// The stream: 24 buttons in turn (cc1 to cc7 and "(0)" by controller, the 16
// pads by note), each message pressing or releasing its button, so that every
// message that lands changes one button's state exactly once. On channel 1:
// a controller's press is 127 and its release 0, a note's press a note-on of
// velocity 100 and its release a note-off of velocity 0.
constexpr int streamFirstController = 30, streamControllers = 8, streamFirstNote = 52, streamNotes = 16, streamVelocity = 100;

juce::String streamScript (int messages, int rate)
{
    juce::String script;
    script.preallocateBytes ((size_t) messages * 12 + 64);
    // Time for the watch (or aseqdump) to register after subscribing.
    script << "await\nwait 500\nrate " << rate << "\n";

    for (int i = 0; i < messages; ++i)
    {
        const auto control = i % (streamControllers + streamNotes);
        const auto press = (i / (streamControllers + streamNotes)) % 2 == 0;

        if (control < streamControllers)
            script << "cc " << streamFirstController + control << (press ? " 127\n" : " 0\n");
        else
            script << (press ? "note " : "off ") << streamFirstNote + control - streamControllers << (press ? " " + juce::String (streamVelocity) + "\n" : "\n");
    }

    return script;
}

// Whether a message as the tap gives it (0xSSDDDD) is one the stream sends:
// the kernel's USB path now and then delivers one with its bytes out of
// order, which no control of the stream takes.
bool isStreamMessage (std::uint32_t message)
{
    const auto status = (int) (message >> 16), number = (int) (message >> 8 & 127), value = (int) (message & 127);
    const auto isStreamNote = number >= streamFirstNote && number < streamFirstNote + streamNotes;

    if (status == 0xb0)
        return number >= streamFirstController && number < streamFirstController + streamControllers && (value == 0 || value == 127);

    return (status == 0x90 && isStreamNote && value == streamVelocity) || (status == 0x80 && isStreamNote && value == 0);
}

// Where the stream comes from: the virtual controller as a software port of
// the sequencer, or as a USB device through the kernel; and the port that
// aseqdump is to read it from.
struct Source
{
    juce::StringArray controllerOptions;
    juce::String aseqdumpPort;
};

const Source softwarePort { {}, "Varnelo virtual controller:0" };
const Source usbDevice { { "--usb" }, "varnelo:0" }; // the host's client named after the product

struct Trial
{
    int tried = 0, sent = 0, received = 0;
    int stateChanges = -1; // the state changes of the stream's buttons in the tool's panel; -1 where not counted
    int delivered = -1; // what the sequencer delivered to a tap beside the tool; -1 where there was none
    int deliveredOutOfShape = 0; // of those, messages the stream never sends (their bytes out of order on the way)
    bool tapOverflowed = false; // the tap read too slowly, so delivered is too low
    int poolSize = -1, poolPeak = -1, poolFailures = -1; // the tool's ALSA client's input pool, as the kernel counts it; -1 where unread
    int poolEntered = -1; // the events the kernel put in that pool
    double sendSeconds = 0.0;

    // Every message tried was sent and received.
    bool whole() const { return tried > 0 && sent == tried && received == sent; }

    // Every message the sequencer delivered was received, where a tap
    // counted them (every one sent otherwise). aseqdump counts a message out
    // of shape as any other; the tool counts what its panel applied, to
    // which such a message adds anything from nothing (no control takes
    // it) to a whole message (a pad's note with another velocity), so the
    // tool had all when it showed every message of the stream's shape and
    // no more than was delivered.
    bool wholeOfDelivered (bool receiverTakesOutOfShape) const
    {
        if (delivered < 0)
            return whole();

        if (tapOverflowed || delivered <= 0)
            return false;

        return receiverTakesOutOfShape ? received == delivered
                                       : received >= delivered - deliveredOutOfShape && received <= delivered;
    }
    double sendRate() const { return sendSeconds > 0.0 ? sent / sendSeconds : 0.0; }
};

// Counts the state changes of the buttons the stream drives. A message lost
// before the tool had it takes two away: its own, and that of the next
// message to its button, which then sets the state the button already has.
// Message thread.
struct StateChangeCounter final : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override {}
    void buttonStateChanged (juce::Button*) override { ++changes; }
    int changes = 0;
};

juce::File scratch (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("varnelo-bench-" + juce::String (getpid()) + "-" + name);
}

// Starts the virtual controller playing the script; it reports what it sent when done.
std::unique_ptr<SpawnedProcess> startController (const Source& source, int messages, int rate, const juce::File& report)
{
    const auto script = scratch ("script");
    script.replaceWithText (streamScript (messages, rate));
    juce::StringArray command { VARNELO_VIRTUAL_CONTROLLER };
    command.addArray (source.controllerOptions);
    command.add ("--quiet");
    command.add (script.getFullPathName());
    return std::make_unique<SpawnedProcess> (command, juce::StringArray(), report.getFullPathName());
}

// "sent N messages in S s"
void readReport (const juce::File& report, Trial& trial)
{
    const auto words = juce::StringArray::fromTokens (report.loadFileAsString(), " \n", {});
    trial.sent = words[1].getIntValue();
    trial.sendSeconds = words[4].getDoubleValue();
}

// Hangs are guarded against, not timed: a trial that never ends counts as
// nothing received. A minute beyond three times what the rate asks.
int trialLimit (int messages, int rate)
{
    return 60000 + (rate > 0 ? 3000 * (messages / rate) : 0);
}

// The input pool of the tool's own sequencer client, as
// /proc/asound/seq/clients shows it: its size in events, the most it held,
// how many events the kernel put in it, and how many it could not put in it
// because it was full, which are lost before the tool's reader reads
// anything. Of those put in, the kernel drops what the pool still holds when
// the reader next reads after it was full (snd_seq_read clears the client's
// queue and returns -ENOSPC; the reader then waits for what comes next):
// what entered and was not received is that. The client is made anew with
// the panel of each stream.
void readToolsInputPool (Trial& trial)
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/asound/seq/clients").loadFileAsString());
    bool inClient = false, inInputPool = false;

    for (const auto& line : lines)
    {
        if (line.startsWith ("Client "))
        {
            inClient = line.contains (": \"" + juce::String (SequencerInput::clientName) + "\"");
            inInputPool = false;
        }
        else if (inClient && line.contains ("Input pool"))
        {
            inInputPool = true;
        }
        else if (inClient && line.contains ("Output pool"))
        {
            inInputPool = false;
        }
        else if (inInputPool)
        {
            const auto value = line.fromLastOccurrenceOf (":", false, false).trim().getIntValue();

            if (line.contains ("Pool size"))
                trial.poolSize = value;
            else if (line.contains ("Peak cells in use"))
                trial.poolPeak = value;
            else if (line.contains ("Alloc failures"))
                trial.poolFailures = value;
            else if (line.contains ("Alloc success"))
                trial.poolEntered = value;
        }
    }
}

// A tap beside the receiver, on the controller's port once it is listed
// (within the half second the script waits before it sends): what the
// sequencer delivered, which the kernel's USB path can make less than what
// was sent. The same input the watch takes for the controller. Made at the
// first call that finds it, then read as it comes, within the tap's room.
void keepTapping (std::unique_ptr<SequencerTap>& tap, MidiInputList& inputList)
{
    if (tap == nullptr)
        if (const auto identifier = ControllerWatch::findController (inputList.list()); identifier.isNotEmpty())
            tap = std::make_unique<SequencerTap> (identifier.toStdString());

    if (tap != nullptr)
        tap->channelMessageCount();
}

// What the tap counted, into the trial.
void readTap (SequencerTap* tap, Trial& trial)
{
    if (tap != nullptr && tap->isListening())
    {
        trial.delivered = tap->channelMessageCount();
        trial.tapOverflowed = tap->overflowed();
        const auto& arrived = tap->arrivedMessages();
        trial.deliveredOutOfShape = (int) std::count_if (arrived.begin(), arrived.end(), [] (auto message) { return ! isStreamMessage (message); });
    }
}

Trial throughTool (const Source& source, int messages, int rate)
{
    Trial trial;
    trial.tried = messages;
    MainComponent panel;
    StateChangeCounter counter;

    // The stream's buttons: every pad, cc1 to cc7 and "(0)", the panel's
    // children at their places in the description's order.
    using ControlTable::positionOf;
    using Kind = ControllerDescription::Kind;
    std::vector<int> children;

    for (int pad = 0; pad < ControllerDescription::countOf (Kind::pad); ++pad)
        children.push_back (positionOf (Kind::pad, pad));

    for (int cc = 0; cc < 7; ++cc)
        children.push_back (positionOf (Kind::ccButton, cc));

    children.push_back (positionOf (Kind::zeroButton, 0));
    std::vector<juce::Button*> buttons;

    for (int child : children)
        if (auto* button = dynamic_cast<juce::Button*> (panel.getChildComponent (child)))
            buttons.push_back (button);

    // What the tool received is what its panel applied: each of the stream's
    // messages posts three updates (the label's text, the button's state,
    // its colour), and nothing else posts once the start-up colouring has
    // landed.
    runMessageLoopFor (200);
    const auto appliedBefore = panel.getUpdatesApplied();

    for (auto* button : buttons)
        button->addListener (&counter);

    const auto report = scratch ("tool-report");
    auto controller = startController (source, messages, rate, report);
    const auto end = Clock::now() + std::chrono::milliseconds (trialLimit (messages, rate));

    std::unique_ptr<SequencerTap> tap;
    MidiInputList inputList;

    while (controller->isRunning() && Clock::now() < end)
    {
        keepTapping (tap, inputList);
        runMessageLoopFor (5);
    }

    // One that outlived the trial is asked to end: as a USB device it then
    // removes its gadget, which a kill would leave plugged in for the next trial.
    controller->terminate();

    // What the sequencer still holds for the panel, and the posted updates, land.
    for (std::uint64_t last = 0; last != panel.getUpdatesApplied();)
    {
        last = panel.getUpdatesApplied();
        runMessageLoopFor (500);
    }

    for (auto* button : buttons)
        button->removeListener (&counter);

    readToolsInputPool (trial);
    readReport (report, trial);
    trial.received = (int) ((panel.getUpdatesApplied() - appliedBefore) / 3);
    trial.stateChanges = counter.changes;

    readTap (tap.get(), trial);

    report.deleteFile();
    return trial;
}

Trial throughAseqdump (const Source& source, int messages, int rate)
{
    Trial trial;
    trial.tried = messages;
    const auto report = scratch ("aseqdump-report"), dump = scratch ("aseqdump");
    auto controller = startController (source, messages, rate, report);
    std::unique_ptr<SpawnedProcess> aseqdump;

    // The same tap as beside the tool, so that aseqdump too is held to what
    // the sequencer delivered: made once aseqdump has subscribed, which
    // starts the stream half a second later.
    std::unique_ptr<SequencerTap> tap;
    MidiInputList inputList;

    // aseqdump gives up if the port is not there yet, which takes a while to
    // tell in the VM: one still running after two seconds has subscribed
    // (after a third of a second it has, if it is to at all).
    for (int attempt = 0; attempt < 30 && (aseqdump == nullptr || ! aseqdump->isRunning()); ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        aseqdump = std::make_unique<SpawnedProcess> (juce::StringArray { "aseqdump", "-p", source.aseqdumpPort },
                                                     juce::StringArray(),
                                                     dump.getFullPathName());

        for (int wait = 0; wait < 400 && aseqdump->isRunning(); ++wait)
        {
            if (wait >= 60)
                keepTapping (tap, inputList);

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    const auto end = Clock::now() + std::chrono::milliseconds (trialLimit (messages, rate));

    while (controller->isRunning() && Clock::now() < end)
    {
        keepTapping (tap, inputList);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    controller->terminate();
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    keepTapping (tap, inputList);
    aseqdump->terminate();
    readTap (tap.get(), trial);

    for (const auto& line : juce::StringArray::fromLines (dump.loadFileAsString()))
        if (line.contains ("Control change") || line.contains ("Note on") || line.contains ("Note off"))
            ++trial.received;

    readReport (report, trial);
    report.deleteFile();
    dump.deleteFile();
    return trial;
}

// The sequencer may also refuse a message outright (the sender is told, and
// it goes to nobody): what was tried shows when fewer were sent.
juce::String receivedText (const Trial& trial, int tried)
{
    return juce::String (trial.received) + " of " + juce::String (trial.sent) + " sent"
           + (trial.sent < tried ? " (" + juce::String (tried) + " tried)" : juce::String())
           + (trial.delivered >= 0 ? ", " + juce::String (trial.delivered) + " delivered" + (trial.tapOverflowed ? " (the tap overflowed)" : "")
                                         + (trial.deliveredOutOfShape > 0 ? " (" + juce::String (trial.deliveredOutOfShape) + " of them out of shape)" : "")
                                   : juce::String())
           + (trial.stateChanges >= 0 ? ", " + juce::String (trial.stateChanges) + " button state changes" : juce::String())
           + (trial.poolFailures >= 0 ? ", the tool's input pool of " + juce::String (trial.poolSize) + " full " + juce::String (trial.poolFailures)
                                            + " times (peak " + juce::String (trial.poolPeak) + ", " + juce::String (trial.poolEntered) + " entered it)"
                                      : juce::String())
           + " at " + Spread::number (trial.sendRate()) + "/s";
}

// Falling paced rates; stops at the first that arrives whole.
struct Ladder
{
    int wholeAt = 0; // the fastest paced rate received whole; 0 if none was
    Trial atWholeRate;
};

// With onDelivered, a trial is whole when the receiver had all that the
// sequencer delivered (aseqdump counts a message out of shape, the tool does
// not); else when it had all that was tried.
template <typename Receive>
Ladder climbDown (Receive receive, const Source& source, int messages, const std::vector<int>& rates, bool onDelivered, bool takesOutOfShape)
{
    Ladder ladder;

    for (auto rate : rates)
    {
        const auto trial = receive (source, messages, rate);
        std::cout << "  paced at " << rate << "/s: " << receivedText (trial, messages) << std::endl;

        if (onDelivered ? trial.wholeOfDelivered (takesOutOfShape) : trial.whole())
        {
            ladder.wholeAt = rate;
            ladder.atWholeRate = trial;
            break;
        }
    }

    return ladder;
}

// The tool and aseqdump down the same ladder, one after the other, and how
// their fastest whole rates compare. what names the path ("sequencer", ...);
// without targets, the rows are information. onDelivered holds each to what
// the sequencer delivered (the USB path may lose a message before any
// reader has it), not to what was sent.
void compareWholeRates (ResultTable& table, const Source& source, const juce::String& what, int messages, const std::vector<int>& rates, bool targeted, bool onDelivered)
{
    const auto tool = climbDown (throughTool, source, messages, rates, onDelivered, false);
    const auto dump = climbDown (throughAseqdump, source, messages, rates, onDelivered, true);

    auto wholeText = [messages] (const Ladder& ladder) {
        return ladder.wholeAt > 0 ? juce::String (ladder.wholeAt) + " (" + receivedText (ladder.atWholeRate, messages) + ")" : juce::String ("none of those tried");
    };

    table.add (what + ", fastest paced rate the tool receives whole, messages a second", wholeText (tool), targeted ? "every message" : "");
    table.add (what + ", fastest paced rate aseqdump receives whole, messages a second", wholeText (dump), "");
    table.add (what + ", tool's whole-receive rate over aseqdump's",
               dump.wholeAt > 0 ? Spread::number ((double) tool.wholeAt / dump.wholeAt, 2) : juce::String ("n/a"),
               targeted ? "at least 0.9" : "");
}

// The stream's size and the ladder's rates, for a run of this size.
int streamMessages (bool tiny)
{
    return tiny ? 500 : 100000;
}

std::vector<int> ladderRates (bool tiny)
{
    return tiny ? std::vector<int> { 5000 } : std::vector<int> { 32000, 16000, 8000, 4000, 2000 };
}
} // namespace

void SequencerFigure::measure (ResultTable& table, bool tiny)
{
    const auto messages = streamMessages (tiny);
    const auto repeats = tiny ? 1 : 2;

    // Unpaced, several times: how much each receiver loses when the sender does not wait.
    std::vector<double> toolUnpaced, dumpUnpaced, unpacedRates;

    for (int r = 0; r < repeats; ++r)
    {
        const auto tool = throughTool (softwarePort, messages, 0), dump = throughAseqdump (softwarePort, messages, 0);
        std::cout << "  unpaced: tool " << receivedText (tool, messages) << ", aseqdump " << receivedText (dump, messages) << std::endl;
        toolUnpaced.push_back (tool.received);
        dumpUnpaced.push_back (dump.received);
        unpacedRates.push_back (tool.sendRate());
        unpacedRates.push_back (dump.sendRate());
    }

    table.add ("sequencer, " + juce::String (messages) + " messages unpaced, received by the tool", Spread::of (toolUnpaced).format(), "every message");
    table.add ("sequencer, the same unpaced stream received by aseqdump", Spread::of (dumpUnpaced).format(), "");
    table.add ("sequencer, unpaced sending rate, messages a second", Spread::of (unpacedRates).format(), "");

    compareWholeRates (table, softwarePort, "sequencer", messages, ladderRates (tiny), true, false);

    // Anchored to the physical limit: a full-speed USB MIDI 1.0 device, one
    // 64-byte packet a millisecond, carries 16,000 events a second.
    {
        const auto anchor = tiny ? 5000 : 16000;
        int whole = 0;
        juce::StringArray runs;

        for (int r = 0; r < 3; ++r)
        {
            const auto trial = throughTool (softwarePort, messages, anchor);
            whole += trial.whole() && (trial.delivered < 0 || trial.received == trial.delivered) ? 1 : 0;
            runs.add (receivedText (trial, messages));
        }

        table.add ("sequencer, " + juce::String (messages) + " messages paced at " + juce::String (anchor) + "/s, three runs in a row: received whole by the tool",
                   juce::String (whole) + " of 3 (" + runs.joinIntoString ("; ") + ")",
                   "3 of 3");
    }

    // One watch pass against the real sequencer, the controller listed and wired.
    {
        const auto script = scratch ("idle-script");
        script.replaceWithText ("wait 60000\n");
        SpawnedProcess controller ({ VARNELO_VIRTUAL_CONTROLLER, "--quiet", script.getFullPathName() });
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        ControllerWatch::State watch;
        CountingWiring wiring;
        MidiInputList inputList;
        const auto passes = tiny ? 20 : 500;
        watch = ControllerWatch::runPass (inputList.list(), watch, ControllerWatch::Gone::no, wiring, wiring);
        const auto start = Clock::now();

        for (int i = 0; i < passes; ++i)
            watch = ControllerWatch::runPass (inputList.list(), watch, ControllerWatch::Gone::no, wiring, wiring);

        const auto micros = std::chrono::duration<double, std::micro> (Clock::now() - start).count() / passes;
        table.add ("watch pass with the input list of a real sequencer (in the VM, emulated CPU), microseconds",
                   Spread::number (micros, 1) + (watch.wiredId.isEmpty() ? " (controller not listed)" : ""),
                   "");
        script.deleteFile();
    }
}

void SequencerFigure::measureUsb (ResultTable& table, bool tiny, const juce::String& notMeasuredBecause)
{
    const auto what = "USB device, " + juce::String (streamMessages (tiny)) + " messages";

    if (notMeasuredBecause.isNotEmpty())
    {
        table.add (what + ", tool's whole-receive rate over aseqdump's", "not measured: " + notMeasuredBecause, "");
        return;
    }

    // The kernel's path from the gadget loses or reorders a message now and
    // then before any reader has it: through the USB device each ladder is
    // held to what the sequencer delivered to a tap beside its receiver. The
    // two ladders are information; the rows below carry the target.
    compareWholeRates (table, usbDevice, what + " (of what the sequencer delivered)", streamMessages (tiny), ladderRates (tiny), false, true);

    // The kernel's path from the gadget to the host loses a message now and
    // then, before any reader has it: at each paced rate up to the 16,000 a
    // second of a full-speed USB MIDI device, the share of what the
    // sequencer delivered that the tool showed, and aseqdump's count apart.
    // On the VM's emulated CPUs the gadget, the USB stack and the sender take
    // the CPU the reader needs, so no reader keeps up with every rate there:
    // the target holds the tool to a plain reader of the same stream, its
    // share of what was sent over aseqdump's.
    for (auto rate : tiny ? std::vector<int> { 5000 } : std::vector<int> { 16000, 8000, 4000, 2000 })
    {
        const auto tool = throughTool (usbDevice, streamMessages (tiny), rate);
        const auto dump = throughAseqdump (usbDevice, streamMessages (tiny), rate);
        const auto intact = tool.delivered - tool.deliveredOutOfShape;
        const auto share = intact > 0 && ! tool.tapOverflowed ? Spread::number (100.0 * tool.received / intact, 2) + " %" : juce::String ("n/a");
        const auto prefix = what + " paced at " + juce::String (rate) + "/s, ";
        table.add (prefix + "share of the stream's messages the sequencer delivered that the tool showed",
                   share + " (" + receivedText (tool, streamMessages (tiny)) + "; aseqdump " + receivedText (dump, streamMessages (tiny)) + ")");
        table.add (prefix + "the tool's share of what it was sent over aseqdump's on the same stream, times",
                   tool.sent > 0 && dump.sent > 0 && dump.received > 0
                       ? Spread::number (((double) tool.received / tool.sent) / ((double) dump.received / dump.sent), 3)
                       : juce::String ("n/a"),
                   "at least 0.99");
    }
}

void SequencerFigure::runInVm (ResultTable& table, const juce::String& benchmarkExecutable, bool tiny)
{
    juce::StringArray command { VARNELO_VM_RUNNER, benchmarkExecutable, "--sequencer" };

    if (tiny)
        command.add ("--tiny");

    // A full run's sequencer and USB figures take longer on the emulated CPU
    // than the VM's default limit of half an hour; one set by the caller stands.
    setenv ("VARNELO_VM_TIMEOUT", "5400", 0);

    ChildProcess::Options options;

    for (const auto& word : command)
        options.command.push_back (word.toStdString());

    options.output = ChildProcess::Stream::pipe;
    std::string read;
    std::optional<int> status;

    try
    {
        ChildProcess vm (options);
        vm.readOutput (read, 5600 * 1000);
        status = vm.waitForExit (10000);
    }
    catch (const std::runtime_error& error)
    {
        read = error.what();
    }

    const juce::String output (read);

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("  "))
            std::cout << line << std::endl;

    if (table.addForwardedRows (output) == 0 || status != 0)
    {
        const auto lines = juce::StringArray::fromLines (output.trim());
        table.add ("sequencer figures", "not measured: " + lines[lines.size() - 1].replace ("|", "/"), "");
        std::cerr << output << std::endl;
    }
}
