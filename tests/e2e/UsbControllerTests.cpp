// The controller as Linux meets it: a USB MIDI device. Here that is the
// virtual controller as a USB gadget on the dummy host controller, which the
// kernel's own USB MIDI driver enumerates as it would the real device. The
// sequencer lists it as a client named after the product, with the ports
// "PRODUCT MIDI n", and JUCE names the inputs after the ports: the tool must
// wire the first port of the client "varnelo", and nothing that only looks
// like it. Making a gadget needs root.
#include "ControllerProbe.h"
#include "PanelState.h"
#include "VirtualControllerProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <unistd.h>

namespace
{
// Cycles for the re-plug test; VARNELO_USB_REPLUG_CYCLES sets another number.
int usbReplugCycles()
{
    return juce::SystemStats::getEnvironmentVariable ("VARNELO_USB_REPLUG_CYCLES", "100").getIntValue();
}

// Messages a second for bursts; VARNELO_BURST_RATE sets another.
int burstRate()
{
    return juce::SystemStats::getEnvironmentVariable ("VARNELO_BURST_RATE", "2000").getIntValue();
}

// The lines of this output that start with this text.
std::vector<std::string> linesStartingWith (const std::string& output, const std::string& start)
{
    std::vector<std::string> found;
    std::istringstream in (output);

    for (std::string line; std::getline (in, line);)
        if (line.rfind (start, 0) == 0)
            found.push_back (line);

    return found;
}

/** The virtual controller as a USB device with this product name, started
    plugged in, sending no faster than bursts are sent. */
struct UsbController final
{
    explicit UsbController (const std::string& product = "varnelo", std::vector<std::string> options = {})
        : process (arguments (product, std::move (options)))
    {
    }

    static std::vector<std::string> arguments (const std::string& product, std::vector<std::string> options)
    {
        options.insert (options.begin(), { "--usb", "--name", product });
        return options;
    }

    /** Waits until the host has listed the device for the given time since the start. */
    bool waitUntilPlugged (int times = 1)
    {
        // The first start loads the kernel modules; an emulated VM may take
        // seconds for that and for each enumeration.
        const auto plugged = runMessageLoopUntil ([&] { return (int) linesStartingWith (process.output(), "plugged in ").size() >= times; }, 120000);

        if (plugged && times == 1)
            process.send ("rate " + std::to_string (burstRate()));

        return plugged;
    }

    /** The JUCE identifier ("client-port") of the first port at the last plug. */
    std::string identifier() const
    {
        const auto plugs = linesStartingWith (process.output(), "plugged in ");

        if (plugs.empty())
            return {};

        const auto& line = plugs.back();
        const auto open = line.find ("' (");
        const auto close = line.find (')', open);
        auto id = line.substr (open + 3, close - open - 3);
        id[id.find (':')] = '-';
        return id;
    }

    VirtualControllerProcess process;
};

class Usb : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "a USB gadget needs root";
    }
};

/** expectStepsArriveOnce for a USB controller: a tap beside the tool holds the
    panel to what the sequencer delivered from the controller's last plug. */
bool expectDeliveredStepsArriveOnce (UsbController& controller, MainComponent& panel, const PanelControls& controls, int round, int steps = 5)
{
    SequencerTap delivered (controller.identifier());
    EXPECT_TRUE (delivered.isListening()) << "no tap on " << controller.identifier();
    return expectStepsArriveOnce (controller.process, panel, controls, round, steps, delivered.isListening() ? &delivered : nullptr);
}

/** Sends a note that no control shows, again and again, until a tap on the
    device's port has one: the sequencer then has handed over everything the
    device sent before it (a note now and then lost on the way from the
    gadget is sent again). False if none ever arrives. */
bool untilTheSequencerHasDelivered (UsbController& device)
{
    SequencerTap delivered (device.identifier());
    EXPECT_TRUE (delivered.isListening()) << "no tap on " << device.identifier();

    for (int attempt = 0; attempt < 100 && delivered.isListening(); ++attempt)
    {
        device.process.send ("note 0 1");

        if (runMessageLoopUntil ([&] { return delivered.noteOnCount (0) > 0; }, 300))
            return true;
    }

    return false;
}

// The client number of a JUCE identifier "client-port".
int clientOf (const std::string& identifier)
{
    return std::atoi (identifier.c_str());
}
} // namespace

// The start-up registration and the watch's first pass must not double it.
TEST_F (Usb, PresentAtStartEachMessageArrivesOnce)
{
    UsbController controller;
    ASSERT_TRUE (controller.waitUntilPlugged()) << controller.process.output();

    MainComponent panel;
    PanelControls controls (panel);
    letTheWatchRun (panel);

    expectDeliveredStepsArriveOnce (controller, panel, controls, 0, 100);
}

// The first message sent once the tool listens arrives: nothing is probed
// until heard, so a wiring that came late or missed the device fails here.
TEST_F (Usb, PluggedInAfterTheStartIsHeardFromTheFirstMessage)
{
    MainComponent panel;
    PanelControls controls (panel);
    letTheWatchRun (panel, 1);

    UsbController controller;
    ASSERT_TRUE (controller.waitUntilPlugged()) << controller.process.output();
    const auto pluggedAt = juce::Time::getMillisecondCounter();
    controller.process.send ("await\nnote 64 100");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "Note 64: ON"; }, 30000))
        << "the first message after the plug did not arrive\n"
        << controller.process.output();
    std::cout << "heard " << juce::Time::getMillisecondCounter() - pluggedAt << " ms after the host listed the device" << std::endl;

    expectDeliveredStepsArriveOnce (controller, panel, controls, 1, 20);
}

// A test station with no sound card: the sound and sequencer modules load
// with the first USB MIDI device, after the tool has started. Once they are
// there the tool must find the sequencer, its device notifications too, and
// hear the controller from its first message, each message once. Runs in a
// VM booted with no sound module (VARNELO_VM_SOUND=late).
class LateSequencer : public Usb
{
};

TEST_F (LateSequencer, TheControllerIsHeardOnceTheSequencerComes)
{
    ASSERT_NE (access ("/dev/snd/seq", F_OK), 0) << "the sequencer was there from the start: run this in a VM booted with VARNELO_VM_SOUND=late";

    MainComponent panel;
    PanelControls controls (panel);
    letTheWatchRun (panel, 1);
    ASSERT_FALSE (panel.getConnection().hasDeviceNotifications());

    UsbController controller;
    ASSERT_TRUE (controller.waitUntilPlugged()) << controller.process.output();
    const auto pluggedAt = juce::Time::getMillisecondCounter();
    controller.process.send ("await\nnote 64 100");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "Note 64: ON"; }, 30000))
        << "the first message after the sequencer came did not arrive\n"
        << controller.process.output() << sequencerClients();
    std::cout << "heard " << juce::Time::getMillisecondCounter() - pluggedAt << " ms after the host listed the device" << std::endl;
    EXPECT_TRUE (panel.getConnection().hasDeviceNotifications()) << "the device notifications did not start once the sequencer came";
    const auto reopens = panel.getConnection().getDeafInputReopens();
    const auto passes = panel.getConnection().getWatchPassCount();

    for (int round = 0; round < 4; ++round)
        expectDeliveredStepsArriveOnce (controller, panel, controls, round, 20);

    // The tool's client was opened by the watch thread here, once the
    // sequencer came: the watch must still see the input heard, and reopen
    // nothing while a burst is paced over several of its passes.
    expectStepsArriveOnce (controller.process, panel, controls, 4, 60, nullptr, 50);
    EXPECT_EQ (panel.getConnection().getDeafInputReopens(), reopens)
        << "the watch reopened an input that was being heard, in "
        << panel.getConnection().getWatchPassCount() - passes << " passes";
}

TEST_F (Usb, UnpluggedAndPluggedInAgainAndAgainWithGapsOfUpToSixHundredMilliseconds)
{
    UsbController controller;
    ASSERT_TRUE (controller.waitUntilPlugged()) << controller.process.output();
    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (controller.process, controls)) << controller.process.output();

    std::mt19937 random (18);
    std::uniform_int_distribution<int> gapMilliseconds (0, 600);
    const auto cycles = usbReplugCycles();
    const auto start = juce::Time::getMillisecondCounter();
    auto cyclesWithLoss = 0;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        const auto gap = gapMilliseconds (random);
        SCOPED_TRACE ("re-plug " + std::to_string (cycle + 1) + ", gap " + std::to_string (gap) + " ms");
        controller.process.send ("unplug\nwait " + std::to_string (gap) + "\nplug\nawait");
        ASSERT_TRUE (probeUntilHeard (controller.process, controls)) << "not heard again after a USB re-plug";

        if (! expectDeliveredStepsArriveOnce (controller, panel, controls, cycle))
            ++cyclesWithLoss;
    }

    std::cout << cycles << " USB re-plugs in " << (juce::Time::getMillisecondCounter() - start) / 1000.0 << " s; in "
              << cyclesWithLoss << " the sequencer did not have every message sent" << std::endl;

    // Rare, or the test holds the tool to little.
    EXPECT_LE (cyclesWithLoss * 20, cycles) << "the way from the gadget to the sequencer lost messages in " << cyclesWithLoss << " of " << cycles << " cycles";
}

// The cable pulled right behind a burst: what made it through is shown whole.
// The burst turns two encoders by turns; a tap beside the tool counts what
// the sequencer delivered before the cable went, and the panel shows exactly
// that, with the label naming the last of it. Then the tool lets the input
// go, and the next plug is heard.
TEST_F (Usb, UnpluggedInTheMiddleOfABurst)
{
    UsbController controller;
    ASSERT_TRUE (controller.waitUntilPlugged()) << controller.process.output();
    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (controller.process, controls)) << controller.process.output();
    auto* third = controls.encoders[2];
    auto* fourth = controls.encoders[3];

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("burst " + std::to_string (round + 1));
        waitForPostedUpdates (panel);
        const auto thirdBefore = third->getValue(), fourthBefore = fourth->getValue();
        const auto up = thirdBefore < 5.0 && fourthBefore < 5.0;
        const std::string value = up ? " 127\n" : " 0\n";
        std::string lines;

        for (int i = 0; i < 50; ++i)
            lines += "cc 77" + value + "cc 78" + value;

        SequencerTap delivered (controller.identifier());
        ASSERT_TRUE (delivered.isListening()) << "no tap on " << controller.identifier();
        controller.process.send (lines + "unplug");
        ASSERT_TRUE (runMessageLoopUntil ([] { return ! toolHasControllerPort ("varnelo MIDI 1"); }, 30000)) << "the tool kept the unplugged input";
        waitForPostedUpdates (panel);

        const auto thirdSteps = std::abs (std::round ((third->getValue() - thirdBefore) / 0.05));
        const auto fourthSteps = std::abs (std::round ((fourth->getValue() - fourthBefore) / 0.05));
        std::cout << "burst " << round + 1 << ": " << thirdSteps + fourthSteps << " of 100 steps arrived before the unplug" << std::endl;
        EXPECT_FALSE (delivered.overflowed());
        EXPECT_EQ (thirdSteps, delivered.controllerCount (77)) << "encoder 3";
        EXPECT_EQ (fourthSteps, delivered.controllerCount (78)) << "encoder 4";

        // The label names the last message that arrived.
        if (delivered.lastController() >= 0)
        {
            EXPECT_EQ (controls.label->getText(), "CC " + juce::String (delivered.lastController()) + ": " + (up ? "127" : "0"));
        }

        controller.process.send ("plug\nawait");
        ASSERT_TRUE (probeUntilHeard (controller.process, controls)) << "not heard after the next plug";
        expectDeliveredStepsArriveOnce (controller, panel, controls, round);
    }
}

// The second port is another input of the same device: it drives nothing.
TEST_F (Usb, OnlyTheFirstPortOfATwoPortDeviceDrivesThePanel)
{
    UsbController controller ("varnelo", { "--ports", "2" });
    ASSERT_TRUE (controller.waitUntilPlugged()) << controller.process.output();
    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (controller.process, controls)) << controller.process.output();

    auto* knob = controls.encoders[1];
    const auto before = knob->getValue();
    std::string lines = "port 2\n";

    for (int i = 0; i < 10; ++i)
        lines += "cc 76 127\n";

    // The first port's note follows the second's on the same USB pipe.
    controller.process.send (lines + "note 20 1\nwait 300\nport 1\nnote 21 1");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "Note 21: ON"; })) << controller.process.output();
    waitForPostedUpdates (panel);
    ASSERT_NE (controller.process.output().find ("sent note 20 1 from 'varnelo MIDI 2'"), std::string::npos) << controller.process.output();

    EXPECT_EQ (knob->getValue(), before) << "the second port moved encoder 2";
    expectDeliveredStepsArriveOnce (controller, panel, controls, 2);
}

// Neither another case, nor another number, nor the device's port name on
// another client: none is the controller. Then the real one is heard at once.
TEST_F (Usb, LookAlikesChangeNothing)
{
    auto upper = std::make_unique<UsbController> ("VARNELO");
    ASSERT_TRUE (upper->waitUntilPlugged()) << upper->process.output();
    UsbController numbered ("varnelo 2");
    ASSERT_TRUE (numbered.waitUntilPlugged()) << numbered.process.output();
    VirtualControllerProcess software ({ "--name", "varnelo MIDI 1" });
    ASSERT_TRUE (software.waitForOutput ("created 'varnelo MIDI 1'")) << software.output();

    MainComponent panel;
    PanelControls controls (panel);
    letTheWatchRun (panel);
    const auto before = snapshot (controls);

    // Each look-alike turns an encoder of its own and plays a note.
    const std::vector<std::pair<std::string, VirtualControllerProcess*>> lookAlikes {
        { "the USB device 'VARNELO'", &upper->process },
        { "the USB device 'varnelo 2'", &numbered.process },
        { "the port 'varnelo MIDI 1' of another client", &software },
    };

    for (size_t i = 0; i < lookAlikes.size(); ++i)
    {
        std::string lines;

        for (int step = 0; step < 5; ++step)
            lines += "cc " + std::to_string (75 + i) + " 127\n";

        lookAlikes[i].second->send (lines + "note 64 100");
    }

    // The sequencer has handed over all that the look-alikes sent: the
    // software port's once it printed its last line, the USB devices' once
    // a tap on each has a note sent after it.
    ASSERT_TRUE (software.waitForOutput ("sent note 64 100")) << software.output();
    ASSERT_TRUE (untilTheSequencerHasDelivered (*upper)) << upper->process.output();
    ASSERT_TRUE (untilTheSequencerHasDelivered (numbered)) << numbered.process.output();

    // Its device controller is free again for the real one, heard after
    // everything the look-alikes sent.
    upper.reset();
    UsbController real;
    ASSERT_TRUE (real.waitUntilPlugged()) << real.process.output();
    ASSERT_TRUE (probeUntilHeard (real.process, controls)) << "the real controller was not heard beside the look-alikes\n"
                                                           << real.process.output() << sequencerClients();
    waitForPostedUpdates (panel);

    for (size_t i = 0; i < lookAlikes.size(); ++i)
        EXPECT_EQ (controls.encoders[i]->getValue(), before.at ("encoder" + juce::String (i + 1)).value) << lookAlikes[i].first << " was heard";

    expectUnchangedExcept (before, snapshot (controls), { "label" });
    expectDeliveredStepsArriveOnce (real, panel, controls, 3);
}

TEST_F (Usb, TheFirstOfTwoUnitsIsTheControllerUntilItIsUnplugged)
{
    UsbController first ("varnelo", { "--udc", "dummy_udc.0" });
    ASSERT_TRUE (first.waitUntilPlugged()) << first.process.output();
    UsbController second ("varnelo", { "--udc", "dummy_udc.1" });
    ASSERT_TRUE (second.waitUntilPlugged()) << second.process.output();
    ASSERT_LT (clientOf (first.identifier()), clientOf (second.identifier())) << "the first unit is not listed first";

    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (first.process, controls)) << "the first unit listed was not heard";

    // The second unit, listed all along, drives nothing while the first is there.
    const auto before = controls.encoders[1]->getValue();
    second.process.send ("cc 76 127\ncc 76 127\ncc 76 127\nnote 30 1");
    ASSERT_TRUE (second.process.waitForOutput ("sent note 30 1")) << second.process.output();
    ASSERT_TRUE (untilTheSequencerHasDelivered (second)) << second.process.output();
    first.process.send ("note 31 1");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == "Note 31: ON"; }));
    waitForPostedUpdates (panel);
    EXPECT_EQ (controls.encoders[1]->getValue(), before) << "the second unit was heard beside the first";

    first.process.send ("unplug");
    ASSERT_TRUE (first.process.waitForOutput ("unplugged ")) << first.process.output();
    ASSERT_TRUE (probeUntilHeard (second.process, controls)) << "the second unit was not heard once the first went\n"
                                                             << second.process.output();
    expectDeliveredStepsArriveOnce (second, panel, controls, 0);
}

// Another USB device plugged in meanwhile takes the sound card and sequencer
// client the controller had, so the controller comes back under a new
// identifier, and the other device now has the old one.
TEST_F (Usb, PluggedInAgainUnderANewClientNumber)
{
    UsbController controller ("varnelo", { "--udc", "dummy_udc.0" });
    ASSERT_TRUE (controller.waitUntilPlugged()) << controller.process.output();
    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_TRUE (probeUntilHeard (controller.process, controls)) << controller.process.output();
    const auto before = controller.identifier();

    controller.process.send ("unplug");
    ASSERT_TRUE (controller.process.waitForOutput ("unplugged ")) << controller.process.output();
    UsbController other ("Other device", { "--udc", "dummy_udc.1" });
    ASSERT_TRUE (other.waitUntilPlugged()) << other.process.output();
    controller.process.send ("plug");
    ASSERT_TRUE (controller.waitUntilPlugged (2)) << controller.process.output();
    ASSERT_NE (controller.identifier(), before) << "the device came back under the same identifier";
    std::cout << "the controller went from " << before << " to " << controller.identifier() << "; 'Other device' is " << other.identifier() << std::endl;

    ASSERT_TRUE (probeUntilHeard (controller.process, controls)) << "not heard under its new identifier";
    expectDeliveredStepsArriveOnce (controller, panel, controls, 1);
}
