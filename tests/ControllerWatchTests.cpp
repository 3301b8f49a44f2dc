#include "ControllerWatch.h"
#include "MainComponent.h"

#include <gtest/gtest.h>

namespace
{
// Writes down every device-manager call a pass makes, in order.
struct RecordingWiring final : ControllerWatch::Wiring
{
    void setInputEnabledByName (const juce::String& name, bool enabled) override
    {
        calls.add ((enabled ? "enable name " : "disable name ") + name);
    }

    void setInputEnabled (const juce::String& identifier, bool enabled) override
    {
        calls.add ((enabled ? "enable id " : "disable id ") + identifier);
    }

    void addCallback (const juce::String& identifier) override { calls.add ("add " + identifier); }
    void removeCallback (const juce::String& identifier) override { calls.add ("remove " + identifier); }

    juce::StringArray calls;
};

juce::MidiDeviceInfo input (const char* name, const char* identifier) { return { name, identifier }; }

struct Pass
{
    const char* what;
    juce::Array<juce::MidiDeviceInfo> inputs;
    juce::StringArray expectedCalls;
    const char* expectedConnected;
};

const juce::StringArray unwireNothing { "disable name varnelo", "disable id ", "remove " };

void runPasses (const std::vector<Pass>& passes)
{
    juce::String connected;

    for (const auto& pass : passes)
    {
        SCOPED_TRACE (pass.what);
        RecordingWiring wiring;
        ControllerWatch::runPass (pass.inputs, connected, wiring);

        EXPECT_EQ (wiring.calls.joinIntoString (", "), pass.expectedCalls.joinIntoString (", "));
        EXPECT_EQ (connected, juce::String (pass.expectedConnected));
    }
}
} // namespace

TEST (ControllerWatch, WiresWhenListedAndUnwiresWhenGone)
{
    const auto other = input ("Midi Through Port-0", "14-0");

    runPasses ({
        { "absent at start", {}, unwireNothing, "" },
        { "still absent, another input only", { other }, unwireNothing, "" },
        { "plugged in", { other, input ("varnelo", "24-0") }, { "enable name varnelo", "add 24-0" }, "24-0" },
        { "still there: nothing to do", { input ("varnelo", "24-0"), other }, {}, "24-0" },
        // The disable by identifier closes the stale input, so the same
        // identifier coming back is opened afresh.
        { "unplugged", { other }, { "disable name varnelo", "disable id 24-0", "remove 24-0" }, "" },
        { "plugged in again, same identifier", { input ("varnelo", "24-0") }, { "enable name varnelo", "add 24-0" }, "24-0" },
        { "unplugged again", {}, { "disable name varnelo", "disable id 24-0", "remove 24-0" }, "" },
        { "plugged in under a new identifier", { input ("varnelo", "28-0") }, { "enable name varnelo", "add 28-0" }, "28-0" },
    });
}

TEST (ControllerWatch, OnlyTheFirstOfTwoControllersIsWired)
{
    runPasses ({
        { "two named varnelo", { input ("varnelo", "24-0"), input ("varnelo", "25-0") }, { "enable name varnelo", "add 24-0" }, "24-0" },
        { "the second goes", { input ("varnelo", "24-0") }, {}, "24-0" },
        { "the first goes, the second is back: still wired to the first", { input ("varnelo", "25-0") }, {}, "24-0" },
    });
}

TEST (ControllerWatch, NamesThatOnlyLookLikeTheControllerAreIgnored)
{
    runPasses ({
        { "look-alikes", { input ("VARNELO", "20-0"), input ("varnelo 2", "21-0"), input (" varnelo", "22-0"), input ("Varnelo", "23-0"), input ("varnelo\n", "25-0") }, unwireNothing, "" },
    });
}

// A controller swapped between two passes for another of the same name keeps
// the old identifier; the new one is wired only after a pass without the name.
TEST (ControllerWatch, ASwapWithoutAGapKeepsTheRecordedInput)
{
    runPasses ({
        { "first controller", { input ("varnelo", "24-0") }, { "enable name varnelo", "add 24-0" }, "24-0" },
        { "swapped for another", { input ("varnelo", "30-0") }, {}, "24-0" },
        { "gone for a pass", {}, { "disable name varnelo", "disable id 24-0", "remove 24-0" }, "" },
        { "the new one is wired", { input ("varnelo", "30-0") }, { "enable name varnelo", "add 30-0" }, "30-0" },
    });
}

// Without the cut, each destruction would wait out the rest of a 500 ms pause:
// ten panels destroyed while their watch sleeps would take at least five seconds.
TEST (ControllerWatch, DestroyingThePanelEndsTheWatchWithoutWaitingOutThePause)
{
    double totalDestructionSeconds = 0.0;

    for (int i = 0; i < 10; ++i)
    {
        auto panel = std::make_unique<MainComponent>();
        juce::Thread::sleep (50); // the first pass is over and the watch is pausing

        const auto start = juce::Time::getMillisecondCounterHiRes();
        panel.reset();
        totalDestructionSeconds += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }

    EXPECT_LT (totalDestructionSeconds, 2.5);
}
