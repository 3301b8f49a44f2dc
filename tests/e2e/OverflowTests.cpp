// What the tool hears after the sequencer refused events for it, through a
// real ALSA sequencer: a SysEx too long for its input pool, sent in one
// event, or a burst sent faster than it reads. The kernel then marks the
// tool's input queue overflowed and clears the queue at the next read that
// begins; whatever the controller sends after that must still arrive, the
// first message too, however soon or late it comes.
#include "ControllerConnection.h"
#include "ControllerProbe.h"
#include "SequencerInput.h"
#include "VirtualControllerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>

namespace
{
// Counts, on JUCE's MIDI thread, what reaches the tool's callback: the
// probes (controller 127), the steps (controller 77), the burst's messages
// (controller 76) and whole SysEx messages, with the size of the last.
struct ArrivalCounter final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        if (message.isSysEx())
        {
            lastSysExSize = message.getRawDataSize();
            ++sysExes;
        }
        else if (message.isController() && message.getControllerNumber() == 127)
        {
            lastProbe = message.getControllerValue();
        }
        else if (message.isController() && message.getControllerNumber() == 77)
        {
            ++steps;
        }
        else if (message.isController() && message.getControllerNumber() == 76)
        {
            ++burst;
        }
    }

    std::atomic<int> steps { 0 }, burst { 0 }, sysExes { 0 }, lastSysExSize { 0 }, lastProbe { -1 };
};

// Holds the thread that hands the tool's messages on, for as long as told,
// on the first message of a burst after it is told to: a panel that cannot
// keep up. Counts as ArrivalCounter does.
struct HoldingCounter final : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        if (message.isController() && message.getControllerNumber() == 76)
            if (const auto hold = holdMilliseconds.exchange (0); hold > 0)
                juce::Thread::sleep (hold);

        counter.handleIncomingMidiMessage (source, message);
    }

    std::atomic<int> holdMilliseconds { 0 };
    ArrivalCounter counter;
};

// Sends probes (controller 127 at this value) until one arrives.
bool heard (VirtualControllerProcess& controller, ArrivalCounter& counter, int probe)
{
    return runMessageLoopUntil ([&] {
        controller.send ("cc 127 " + std::to_string (probe));
        return runMessageLoopUntil ([&] { return counter.lastProbe == probe; }, 300);
    },
                                30000);
}

// Lines that send this many burst messages (controller 76) as fast as the
// controller can.
std::string burstLines (int messages)
{
    std::string lines = "rate 0\n";

    for (int i = 0; i < messages; ++i)
        lines += "cc 76 " + std::to_string (i % 128) + "\n";

    return lines;
}

// A script line that sends a SysEx of this many bytes, F0 and F7 included,
// as one sequencer event.
std::string sysExLine (int bytes)
{
    std::string line = "sysex F0 7D";

    for (int i = 0; i < bytes - 3; ++i)
        line += " 01";

    return line + " F7";
}

// A figure of the tool's sequencer client's input pool ("Pool size", "Alloc
// failures"), as the kernel shows it; -1 where it shows none.
int toolsInputPool (const std::string& figure)
{
    std::istringstream lines (sequencerClients());
    bool inClient = false, inInputPool = false;

    for (std::string line; std::getline (lines, line);)
    {
        if (line.rfind ("Client", 0) == 0)
            inClient = line.find (std::string (": \"") + SequencerInput::clientName + "\"") != std::string::npos;

        if (line.find ("pool") != std::string::npos)
            inInputPool = inClient && line.find ("Input pool") != std::string::npos;
        else if (inInputPool && line.find (figure) != std::string::npos)
            return std::stoi (line.substr (line.rfind (':') + 1));
    }

    return -1;
}
} // namespace

// A SysEx the pool can hold arrives whole, the largest the kernel passes
// too; one larger than the pool is refused, counted as an overflow, and a
// controller change sent 10 ms or a second after it arrives.
TEST (Overflow, TheFirstMessageAfterARefusedSysExArrives)
{
    ArrivalCounter counter;
    VirtualControllerProcess controller ({ "--quiet" });
    ControllerConnection connection (counter);
    connection.start();
    ASSERT_TRUE (heard (controller, counter, 1)) << "not heard";
    const auto poolSize = toolsInputPool ("Pool size");
    ASSERT_EQ (poolSize, 2000) << "the tool's input pool is not the kernel's largest";

    // The kernel keeps an event in one cell of 28 bytes and a SysEx's data
    // in as many more as it needs, fewer than the pool's cells.
    const auto largest = (poolSize - 1) * 28;
    int probe = 1;

    struct Case
    {
        int sysExBytes, pauseMilliseconds;
        bool fitsThePool;
    };

    // 6,000 bytes: a sound or settings dump; 60,000: more than the kernel's
    // largest pool holds.
    for (const auto& test : { Case { 6000, 1000, true },
                              Case { 6000, 10, true },
                              Case { largest, 10, true },
                              Case { largest + 1, 10, false },
                              Case { 60000, 1000, false },
                              Case { 60000, 10, false } })
    {
        SCOPED_TRACE (std::to_string (test.sysExBytes) + "-byte SysEx, then a step " + std::to_string (test.pauseMilliseconds) + " ms later");
        const auto sysExesBefore = counter.sysExes.load();
        const auto overflowsBefore = connection.getOverflows();
        counter.steps = 0;

        controller.send (sysExLine (test.sysExBytes) + "\nwait " + std::to_string (test.pauseMilliseconds) + "\ncc 77 127");
        EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.steps > 0; }, test.pauseMilliseconds + 10000))
            << "the step after the SysEx did not arrive";

        if (test.fitsThePool)
        {
            EXPECT_EQ (counter.sysExes - sysExesBefore, 1) << "a SysEx the pool can hold (" << largest << " bytes) did not arrive";
            EXPECT_EQ (counter.lastSysExSize, test.sysExBytes);
            EXPECT_EQ (connection.getOverflows(), overflowsBefore);
        }
        else
        {
            ASSERT_EQ (counter.sysExes, sysExesBefore) << "the SysEx was meant to be larger than the pool (" << largest << " bytes)";
            EXPECT_EQ (connection.getOverflows(), overflowsBefore + 1) << "the overflow was not counted";
        }

        // The next message too, whether the step came or not.
        ASSERT_TRUE (heard (controller, counter, ++probe)) << "not heard again";
        EXPECT_EQ (counter.steps, 1);
    }
}

// Bursts sent into the panel as fast as the controller can, each followed a
// second later by paced encoder steps: every step of every round arrives,
// whether the burst overflowed the tool's input pool or not. How many events
// the pool refused in each round is printed (in the VM a 200-event pool
// refused some in every round, a 2,000-event pool none).
TEST (Overflow, EveryStepArrivesAfterBurstsThePanelCouldNotKeepUpWith)
{
    VirtualControllerProcess controller ({ "--quiet" });
    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (controller, controls)) << "not heard";

    constexpr int rounds = 8, burst = 5000, steps = 40;
    std::string burstLines = "rate 0\n";

    for (int i = 0; i < burst; ++i)
        burstLines += "cc 127 " + std::to_string (i % 128) + "\n";

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round + 1));
        const auto refusedBefore = toolsInputPool ("Alloc failures");
        const auto* knob = controls.encoders[(size_t) round % 4];
        const auto before = knob->getValue();

        // The controller holds the steps back until a second after the
        // burst's last message; then 10 ms between two. Each must arrive.
        controller.send (burstLines + "wait 1000");
        expectStepsArriveOnce (controller, panel, controls, round, steps, nullptr, 10);

        std::cout << "round " << round + 1 << ": " << toolsInputPool ("Alloc failures") - refusedBefore << " events refused in the burst, "
                  << std::round (std::abs (knob->getValue() - before) / 0.05) << " of " << steps << " steps arrived" << std::endl;
    }
}

// The thread that hands messages on held for four seconds, past any wait an
// unplug gets, while a burst that fills the kernel's whole input pool comes,
// 20 steps behind it, and the controller goes. Everything the sequencer
// accepted for the tool must still arrive once the thread runs again.
TEST (Overflow, AFullPoolThenAnUnplugLosesNothing)
{
    HoldingCounter holding;
    auto& counter = holding.counter;
    VirtualControllerProcess controller ({ "--quiet" });
    ControllerConnection connection (holding);
    connection.start();
    ASSERT_TRUE (heard (controller, counter, 1)) << "not heard";
    const auto refusedBefore = toolsInputPool ("Alloc failures");

    // 1,980 and 20: the 2,000 events of the kernel's largest pool.
    constexpr int burst = 1980, steps = 20;
    std::string lines = burstLines (burst);

    for (int i = 0; i < steps; ++i)
        lines += "cc 77 127\n";

    holding.holdMilliseconds = 4000;
    controller.send (lines + "unplug");
    ASSERT_TRUE (runMessageLoopUntil ([] { return ! toolHasControllerPort(); }, 30000)) << "the tool kept the unplugged input";
    const auto refused = toolsInputPool ("Alloc failures") - refusedBefore;

    runMessageLoopUntil ([&] { return counter.steps == steps; }, 20000);
    runMessageLoopFor (500);
    EXPECT_EQ (counter.burst + counter.steps, burst + steps - refused)
        << counter.burst << " of the burst and " << counter.steps << " steps arrived; the sequencer refused " << refused;
    EXPECT_EQ (counter.steps, steps);

    // The hold outlasted the wait for the marker: the input was closed
    // without knowing its last messages in, and that is counted.
    EXPECT_EQ (connection.getDrainsWithoutMarker(), 1);
}

// The same hold, over a burst of 2,000 followed by steps at one a
// millisecond for two seconds, through the hold and after it: of every
// message sent, only those the kernel refused for the tool may be missing.
// A reader that leaves the pool full while the backlog is worked through
// meets the overflow at a later read, and the kernel then clears what it
// had accepted in between.
TEST (Overflow, StepsDuringABacklogAllArrive)
{
    HoldingCounter holding;
    auto& counter = holding.counter;
    VirtualControllerProcess controller ({ "--quiet" });
    ControllerConnection connection (holding);
    connection.start();
    ASSERT_TRUE (heard (controller, counter, 1)) << "not heard";

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round + 1));
        const auto refusedBefore = toolsInputPool ("Alloc failures");
        counter.burst = 0;
        counter.steps = 0;
        constexpr int burst = 2000, steps = 2000;
        std::string lines = burstLines (burst) + "rate 1000\n";

        for (int i = 0; i < steps; ++i)
            lines += "cc 77 127\n";

        holding.holdMilliseconds = 1000;
        controller.send (lines + "rate 0");
        ASSERT_TRUE (heard (controller, counter, 10 + round)) << "not heard after the steps";
        const auto refused = toolsInputPool ("Alloc failures") - refusedBefore;

        EXPECT_EQ (counter.burst + counter.steps, burst + steps - refused)
            << counter.burst << " of the burst and " << counter.steps << " steps arrived; the sequencer refused " << refused;
    }
}
