#include "ControllerConnection.h"
#include "ControllerWatch.h"
#include "DeviceManagerWiring.h"
#include "DeviceNotifications.h"

#include <gtest/gtest.h>

namespace
{
// A device layer whose opens fail for the identifiers listed as busy, and a
// system that shows the inputs listed as unheard as heard by nothing of
// ours. It writes down every call a pass makes, in order (the looks only if
// asked), and keeps what is open.
struct FakeDevices final : ControllerWatch::Wiring, ControllerWatch::Hearing
{
    bool wire (const juce::String& identifier) override
    {
        const auto opens = ! busy.contains (identifier);
        calls.add ("wire " + identifier + (opens ? "" : " (fails)"));

        if (opens)
            open.addIfNotAlreadyThere (identifier);

        return opens;
    }

    void unwire (const juce::String& identifier) override
    {
        calls.add ("unwire " + identifier);
        open.removeString (identifier);
    }

    bool mayBeHeard (const juce::String& identifier) override
    {
        const auto heard = ! unheard.contains (identifier);

        if (writesLooks)
            calls.add ("look " + identifier + (heard ? "" : " (unheard)"));

        return heard;
    }

    juce::StringArray busy, unheard, open, calls;
    bool writesLooks = false;
};

// One pass as the watch thread makes it: the look at the wired input, then
// the pass over the list.
ControllerWatch::Gone watchPass (const juce::Array<ControllerWatch::ListedInput>& inputs,
                                 ControllerWatch::State& state,
                                 bool systemSaidItWent,
                                 FakeDevices& devices)
{
    const auto gone = ControllerWatch::lookAtWiredInput (state, systemSaidItWent, devices);
    state = ControllerWatch::runPass (inputs, state, gone, devices, devices);
    return gone;
}

// An input as Linux lists it: JUCE's identifier "client-port", and the name
// of the sequencer client that owns the port.
ControllerWatch::ListedInput input (const char* name, const char* identifier, const char* clientName)
{
    const juce::String id (identifier);
    return { { name, id }, id.upToFirstOccurrenceOf ("-", false, false), clientName };
}

// A software port of another client, the way the existing fixtures list
// one; or an input where there are no sequencer clients (Windows, macOS).
ControllerWatch::ListedInput input (const char* name, const char* identifier) { return input (name, identifier, "Some client"); }
ControllerWatch::ListedInput windowsInput (const char* name, const char* identifier) { return { { name, identifier }, {}, {} }; }

struct Pass
{
    const char* what;
    juce::Array<ControllerWatch::ListedInput> inputs;
    bool wiredInputWent; // the system said the wired input went since the last pass
    juce::StringArray busy; // inputs whose open fails in this pass
    juce::StringArray expectedCalls;
    const char* expectedWired;
};

// Every input is heard in these passes.
void runPasses (const std::vector<Pass>& passes)
{
    ControllerWatch::State state;
    FakeDevices devices;

    for (const auto& pass : passes)
    {
        SCOPED_TRACE (pass.what);
        devices.calls.clear();
        devices.busy = pass.busy;
        watchPass (pass.inputs, state, pass.wiredInputWent, devices);

        EXPECT_EQ (devices.calls.joinIntoString (", "), pass.expectedCalls.joinIntoString (", "));
        EXPECT_EQ (state.wiredId, juce::String (pass.expectedWired));
        // What counts as wired is exactly what is open.
        EXPECT_EQ (devices.open.joinIntoString (", "), juce::String (pass.expectedWired));
    }
}

// A pass in which the system may show inputs unheard; its calls include the
// looks.
struct HearingPass
{
    const char* what;
    juce::Array<ControllerWatch::ListedInput> inputs;
    bool systemSaidItWent;
    juce::StringArray unheard; // inputs that nothing of ours hears in this pass
    juce::StringArray expectedCalls;
    const char* expectedWired;
    ControllerWatch::Gone expectedGone;
};

void runHearingPasses (const std::vector<HearingPass>& passes)
{
    ControllerWatch::State state;
    FakeDevices devices;
    devices.writesLooks = true;

    for (const auto& pass : passes)
    {
        SCOPED_TRACE (pass.what);
        devices.calls.clear();
        devices.unheard = pass.unheard;
        const auto gone = watchPass (pass.inputs, state, pass.systemSaidItWent, devices);

        EXPECT_EQ (devices.calls.joinIntoString (", "), pass.expectedCalls.joinIntoString (", "));
        EXPECT_EQ (state.wiredId, juce::String (pass.expectedWired));
        EXPECT_EQ ((int) gone, (int) pass.expectedGone) << "0: not gone, 1: the system said so, 2: unheard twice";
    }
}

const auto other = input ("Midi Through Port-0", "14-0", "Midi Through");
} // namespace

TEST (ControllerWatch, WiresWhenListedAndUnwiresWhenGone)
{
    runPasses ({
        { "absent at start", {}, false, {}, {}, "" },
        { "still absent, another input only", { other }, false, {}, {}, "" },
        { "plugged in", { other, input ("varnelo", "24-0") }, false, {}, { "wire 24-0" }, "24-0" },
        { "still there: nothing to do", { input ("varnelo", "24-0"), other }, false, {}, {}, "24-0" },
        { "unplugged", { other }, false, {}, { "unwire 24-0" }, "" },
        { "an empty list counts as unplugged", {}, false, {}, {}, "" },
        { "plugged in again, same identifier", { input ("varnelo", "24-0") }, false, {}, { "wire 24-0" }, "24-0" },
        { "unplugged again", {}, false, {}, { "unwire 24-0" }, "" },
        { "plugged in under a new identifier", { input ("varnelo", "28-0") }, false, {}, { "wire 28-0" }, "28-0" },
    });
}

// The system's word that the wired input went counts even when the list
// shows the same identifier again: its port was made anew, and the old
// subscription died with the old one.
TEST (ControllerWatch, AnInputTheSystemSaysWentIsOpenedAfresh)
{
    runPasses ({
        { "wired", { input ("varnelo", "24-0") }, false, {}, { "wire 24-0" }, "24-0" },
        { "re-plugged with no gap", { input ("varnelo", "24-0") }, true, {}, { "unwire 24-0", "wire 24-0" }, "24-0" },
        { "nothing said: nothing to do", { input ("varnelo", "24-0") }, false, {}, {}, "24-0" },
        { "went, not back yet", {}, true, {}, { "unwire 24-0" }, "" },
        { "back", { input ("varnelo", "24-0") }, false, {}, { "wire 24-0" }, "24-0" },
        { "went and came back busy", { input ("varnelo", "24-0") }, true, { "24-0" }, { "unwire 24-0", "wire 24-0 (fails)" }, "" },
        { "free again", { input ("varnelo", "24-0") }, false, {}, { "wire 24-0" }, "24-0" },
    });
}

// An input open with nothing of ours subscribed to it (a subscription that
// failed without a word) is opened afresh once two looks in a row find it
// unheard: one look may fall between a device going and the system's word.
using ControllerWatch::Gone;

TEST (ControllerWatch, AnInputUnheardOnceStaysWired)
{
    runHearingPasses ({
        { "nothing wired: nothing to look at", {}, false, {}, {}, "", Gone::no },
        { "wired: looked at at once", { input ("varnelo", "24-0") }, false, {}, { "wire 24-0", "look 24-0" }, "24-0", Gone::no },
        { "unheard once", { input ("varnelo", "24-0") }, false, { "24-0" }, { "look 24-0 (unheard)" }, "24-0", Gone::no },
        { "heard again", { input ("varnelo", "24-0") }, false, {}, { "look 24-0" }, "24-0", Gone::no },
        { "unheard once more: the looks start over", { input ("varnelo", "24-0") }, false, { "24-0" }, { "look 24-0 (unheard)" }, "24-0", Gone::no },
    });
}

TEST (ControllerWatch, AnInputUnheardTwiceInARowIsOpenedAfresh)
{
    runHearingPasses ({
        { "wired", { input ("varnelo", "24-0") }, false, {}, { "wire 24-0", "look 24-0" }, "24-0", Gone::no },
        { "unheard once", { input ("varnelo", "24-0") }, false, { "24-0" }, { "look 24-0 (unheard)" }, "24-0", Gone::no },
        { "unheard twice: opened afresh, and looked at", { input ("varnelo", "24-0") }, false, { "24-0" }, { "look 24-0 (unheard)", "unwire 24-0", "wire 24-0", "look 24-0 (unheard)" }, "24-0", Gone::unheardTwice },
        { "still unheard after it: opened afresh again", { input ("varnelo", "24-0") }, false, { "24-0" }, { "look 24-0 (unheard)", "unwire 24-0", "wire 24-0", "look 24-0 (unheard)" }, "24-0", Gone::unheardTwice },
        { "heard since", { input ("varnelo", "24-0") }, false, {}, { "look 24-0" }, "24-0", Gone::no },
    });
}

// The system's word settles the pass it comes in: the input is opened afresh
// for it, no look is made before, and the look before it does not count
// towards the next.
TEST (ControllerWatch, AWordFromTheSystemInBetweenStartsTheLooksOver)
{
    runHearingPasses ({
        { "wired", { input ("varnelo", "24-0") }, false, {}, { "wire 24-0", "look 24-0" }, "24-0", Gone::no },
        { "unheard once", { input ("varnelo", "24-0") }, false, { "24-0" }, { "look 24-0 (unheard)" }, "24-0", Gone::no },
        { "the system says it went: opened afresh, heard", { input ("varnelo", "24-0") }, true, {}, { "unwire 24-0", "wire 24-0", "look 24-0" }, "24-0", Gone::systemSaidSo },
        { "unheard once after the word", { input ("varnelo", "24-0") }, false, { "24-0" }, { "look 24-0 (unheard)" }, "24-0", Gone::no },
        { "the system says it went while unheard: no look before", {}, true, { "24-0" }, { "unwire 24-0" }, "", Gone::systemSaidSo },
        { "back, unheard once", { input ("varnelo", "24-0") }, false, { "24-0" }, { "wire 24-0", "look 24-0 (unheard)" }, "24-0", Gone::no },
    });
}

// An input wired under a new identifier is looked at in the pass that wires
// it, whatever the looks at the one before it found.
TEST (ControllerWatch, ANewIdentifierIsLookedAtAsSoonAsItIsWired)
{
    runHearingPasses ({
        { "wired", { input ("varnelo", "24-0") }, false, {}, { "wire 24-0", "look 24-0" }, "24-0", Gone::no },
        { "replaced by a new identifier, unheard at once", { input ("varnelo", "28-0") }, false, { "28-0" }, { "look 24-0", "unwire 24-0", "wire 28-0", "look 28-0 (unheard)" }, "28-0", Gone::no },
        { "unheard at the next look: opened afresh", { input ("varnelo", "28-0") }, false, { "28-0" }, { "look 28-0 (unheard)", "unwire 28-0", "wire 28-0", "look 28-0 (unheard)" }, "28-0", Gone::unheardTwice },
        { "heard since", { input ("varnelo", "28-0") }, false, {}, { "look 28-0" }, "28-0", Gone::no },
        { "unheard once", { input ("varnelo", "28-0") }, false, { "28-0" }, { "look 28-0 (unheard)" }, "28-0", Gone::no },
        { "the system says it went and a new identifier is heard", { input ("varnelo", "30-0") }, true, {}, { "unwire 28-0", "wire 30-0", "look 30-0" }, "30-0", Gone::systemSaidSo },
        { "the new one unheard once: the old one's look does not count", { input ("varnelo", "30-0") }, false, { "30-0" }, { "look 30-0 (unheard)" }, "30-0", Gone::no },
    });
}

// A recorded identifier that is no longer listed is unwired though another
// input of the name is listed, and that one is wired in the same pass.
TEST (ControllerWatch, AVanishedInputIsReplacedByANamesakeInTheSamePass)
{
    runPasses ({
        { "two named varnelo: only the first", { input ("varnelo", "24-0"), input ("varnelo", "25-0") }, false, {}, { "wire 24-0" }, "24-0" },
        { "the second goes", { input ("varnelo", "24-0") }, false, {}, {}, "24-0" },
        { "the second is back", { input ("varnelo", "24-0"), input ("varnelo", "25-0") }, false, {}, {}, "24-0" },
        { "the first goes, the second stays", { input ("varnelo", "25-0") }, false, {}, { "unwire 24-0", "wire 25-0" }, "25-0" },
        { "swapped at once for a new identifier", { other, input ("varnelo", "30-0") }, false, {}, { "unwire 25-0", "wire 30-0" }, "30-0" },
    });
}

// An input that cannot be opened is not counted as wired: every pass tries
// it again until it opens. Only the first of several is ever tried.
TEST (ControllerWatch, AFailedOpenIsTriedAgainOnTheNextPass)
{
    runPasses ({
        { "busy", { input ("varnelo", "24-0") }, false, { "24-0" }, { "wire 24-0 (fails)" }, "" },
        { "still busy", { input ("varnelo", "24-0") }, false, { "24-0" }, { "wire 24-0 (fails)" }, "" },
        { "a second controller is not tried instead", { input ("varnelo", "24-0"), input ("varnelo", "25-0") }, false, { "24-0" }, { "wire 24-0 (fails)" }, "" },
        { "free", { input ("varnelo", "24-0"), input ("varnelo", "25-0") }, false, {}, { "wire 24-0" }, "24-0" },
        { "wired: not opened again", { input ("varnelo", "24-0") }, false, {}, {}, "24-0" },
    });
}

TEST (ControllerWatch, NamesThatOnlyLookLikeTheControllerAreIgnored)
{
    runPasses ({
        { "look-alikes", { input ("VARNELO", "20-0"), input ("varnelo 2", "21-0"), input (" varnelo", "22-0"), input ("Varnelo", "23-0"), input ("varnelo\n", "25-0") }, false, {}, {}, "" },
        { "one of them takes the wired identifier", { input ("varnelo", "24-0") }, false, {}, { "wire 24-0" }, "24-0" },
        { "renamed under the same identifier", { input ("VARNELO", "24-0") }, false, {}, { "unwire 24-0" }, "" },
    });
}

// On Linux the kernel names a USB device's sequencer client after the device
// and its ports "<device> MIDI <n>": the first input of a client named
// "varnelo" is the controller, as is an input named "varnelo".
TEST (ControllerWatch, TheFirstInputOfAClientNamedLikeTheControllerIsTheController)
{
    runPasses ({
        { "a USB device", { other, input ("varnelo MIDI 1", "20-0", "varnelo") }, false, {}, { "wire 20-0" }, "20-0" },
        { "unplugged", { other }, false, {}, { "unwire 20-0" }, "" },
        { "two ports: the first only", { input ("varnelo MIDI 1", "20-0", "varnelo"), input ("varnelo MIDI 2", "20-1", "varnelo") }, false, {}, { "wire 20-0" }, "20-0" },
        { "the device's ports go together", { other }, false, {}, { "unwire 20-0" }, "" },
        { "back under a new client number", { other, input ("varnelo MIDI 1", "24-0", "varnelo") }, false, {}, { "wire 24-0" }, "24-0" },
        { "a device whose first port is an output only: its first input", { input ("varnelo MIDI 2", "28-1", "varnelo") }, false, {}, { "unwire 24-0", "wire 28-1" }, "28-1" },
    });
}

TEST (ControllerWatch, ClientsAndPortsThatOnlyLookLikeTheControllerAreIgnored)
{
    runPasses ({
        { "look-alikes",
          { input ("VARNELO MIDI 1", "20-0", "VARNELO"),
            input ("varnelo 2 MIDI 1", "21-0", "varnelo 2"),
            input ("varnelo MIDI 1", "22-0", "Some bridge"),
            input ("MIDIIN2 (varnelo)", "23-0", "Some bridge"),
            input ("varnelo MIDI 1", "25-0", "Varnelo"),
            input ("varnelo MIDI 1", "26-0", "varnelo "),
            windowsInput ("varnelo MIDI 1", "\\\\?\\usb#vid_1234&pid_0001") },
          false,
          {},
          {},
          "" },
        { "the client is renamed under the same identifier", { input ("varnelo MIDI 1", "20-0", "varnelo") }, false, {}, { "wire 20-0" }, "20-0" },
        { "and back", { input ("varnelo MIDI 1", "20-0", "VARNELO") }, false, {}, { "unwire 20-0" }, "" },
    });
}

// The first in list order of either kind; a second unit is heard once the
// first has gone, and the wired one stays while it is listed.
TEST (ControllerWatch, OfTwoControllersTheFirstListedIsWired)
{
    runPasses ({
        { "two USB units", { input ("varnelo MIDI 1", "20-0", "varnelo"), input ("varnelo MIDI 1", "24-0", "varnelo") }, false, {}, { "wire 20-0" }, "20-0" },
        { "the first is unplugged", { input ("varnelo MIDI 1", "24-0", "varnelo") }, false, {}, { "unwire 20-0", "wire 24-0" }, "24-0" },
        { "it is back, listed first: the second stays", { input ("varnelo MIDI 1", "20-0", "varnelo"), input ("varnelo MIDI 1", "24-0", "varnelo") }, false, {}, {}, "24-0" },
        { "the second goes", { input ("varnelo MIDI 1", "20-0", "varnelo") }, false, {}, { "unwire 24-0", "wire 20-0" }, "20-0" },
        { "a software port listed before a device", { input ("varnelo", "16-0"), input ("varnelo MIDI 1", "20-0", "varnelo") }, false, {}, {}, "20-0" },
        { "the device goes: the port is heard", { input ("varnelo", "16-0") }, false, {}, { "unwire 20-0", "wire 16-0" }, "16-0" },
        { "a port named varnelo as a client's second port", { input ("varnelo MIDI 1", "30-0", "Some bridge"), input ("varnelo", "30-1", "Some bridge") }, false, {}, { "unwire 16-0", "wire 30-1" }, "30-1" },
    });
}

// Where inputs have no sequencer client (Windows, macOS), the input's own name
// decides, as there.
TEST (ControllerWatch, WithoutClientsTheInputsNameDecides)
{
    runPasses ({
        { "names the system gives", { windowsInput ("MIDIIN2 (varnelo)", "w2"), windowsInput ("2 - varnelo", "w3"), windowsInput ("varnelo", "w1") }, false, {}, { "wire w1" }, "w1" },
        { "gone", { windowsInput ("MIDIIN2 (varnelo)", "w2") }, false, {}, { "unwire w1" }, "" },
    });
}

// Which inputs a removal the system reported covers: ALSA names the port
// ("client-port") or the whole client; one that names nothing covers all.
TEST (DeviceNotifications, ARemovalCoversTheInputsItNames)
{
    struct Case
    {
        DeviceNotifications::Removal removal;
        const char* identifier;
        bool covered;
    };

    const Case cases[] = {
        { { "24-0", false }, "24-0", true },
        { { "24-0", false }, "24-1", false },
        { { "24-0", false }, "24-01", false },
        { { "24-0", false }, "124-0", false },
        { { "24-", true }, "24-0", true },
        { { "24-", true }, "24-12", true },
        { { "24-", true }, "124-0", false },
        { { "24-", true }, "2-4", false },
        { { "", true }, "24-0", true },
        { { "", true }, "\\\\?\\usb#vid_1234", true },
        { { "", true }, "", false },
        { { "", false }, "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.removal.covers (c.identifier), c.covered)
            << c.removal.identifier << (c.removal.matchesPrefix ? "*" : "") << " on " << c.identifier;
}

// Windows names the interface that went by its path, in its own case, for
// every interface of every class: a USB stick or a hub going must not reopen
// the controller, whose input JUCE names by its interface's path as the
// driver reports it (or, where the driver reports none, by its name).
TEST (DeviceNotifications, AWindowsRemovalCoversOnlyTheInputsOnItsInterface)
{
    // The controller's input as JUCE's WinMM backend names it, and its second
    // port, which JUCE tells apart from the first with "-2".
    const juce::String controller ("\\\\?\\usb#vid_1209&pid_7a31&mi_01#7&1c3f5a2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global");
    const auto secondPort = controller + "-2";

    struct Case
    {
        const char* what;
        const char* symbolicLink;
        juce::String identifier;
        bool covered;
    };

    const Case cases[] = {
        { "its own interface, in Windows' case", "\\\\?\\USB#VID_1209&PID_7A31&MI_01#7&1C3F5A2&0&0001#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\GLOBAL", controller, true },
        { "its own interface, in the same case", "\\\\?\\usb#vid_1209&pid_7a31&mi_01#7&1c3f5a2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global", controller, true },
        { "its own interface, for its second port", "\\\\?\\USB#VID_1209&PID_7A31&MI_01#7&1C3F5A2&0&0001#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\GLOBAL", secondPort, true },
        { "a USB stick's disk", "\\\\?\\USBSTOR#Disk&Ven_Generic&Prod_Flash_Disk&Rev_8.07#6A1B2C3D&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}", controller, false },
        { "a USB stick's device", "\\\\?\\USB#VID_058F&PID_6387#6A1B2C3D#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", controller, false },
        { "a USB stick's device, for the second port", "\\\\?\\USB#VID_058F&PID_6387#6A1B2C3D#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", secondPort, false },
        { "a hub", "\\\\?\\USB#ROOT_HUB30#4&2d2b2a4&0&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}", controller, false },
        { "another audio interface of the same device", "\\\\?\\USB#VID_1209&PID_7A31&MI_00#7&1C3F5A2&0&0000#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\GLOBAL", controller, false },
        { "its own interface under another reference", "\\\\?\\USB#VID_1209&PID_7A31&MI_01#7&1C3F5A2&0&0001#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\GLOBAL2", controller, false },
        { "its interface without the reference", "\\\\?\\USB#VID_1209&PID_7A31&MI_01#7&1C3F5A2&0&0001#{6994AD04-93EF-11D0-A3CC-00A0C9223196}", controller, false },
        { "its own interface, for an identifier that only starts with it", "\\\\?\\usb#vid_1209&pid_7a31&mi_01#7&1c3f5a2&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global", controller + "-2a", false },
        { "an empty path: the system said nothing", "", controller, true },
        { "a hub, for an input named by its name", "\\\\?\\USB#ROOT_HUB30#4&2d2b2a4&0&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}", "varnelo", true },
        { "a hub, for the second input of that name", "\\\\?\\USB#ROOT_HUB30#4&2d2b2a4&0&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}", "varnelo-2", true },
        { "a hub, for an input named by its container (WinRT)", "\\\\?\\USB#ROOT_HUB30#4&2d2b2a4&0&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}", "{4d36e96c-e325-11ce-bfc1-08002be10318}", true },
        { "a hub, for no input", "\\\\?\\USB#ROOT_HUB30#4&2d2b2a4&0&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}", "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceNotifications::Removal::ofDeviceInterface (c.symbolicLink).covers (c.identifier), c.covered)
            << c.what << ": " << c.symbolicLink << " on " << c.identifier;
}

// Through JUCE's real device manager: an input that cannot be opened (here
// none exists under that identifier) is reported as not wired, and gets no
// registration that a later open would have to replace.
TEST (DeviceManagerWiring, AnInputThatCannotBeOpenedIsNotWired)
{
    juce::AudioDeviceManager deviceManager;
    struct : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    } callback;
    DeviceManagerWiring wiring (deviceManager, callback);

    EXPECT_FALSE (wiring.wire ("999-0"));
    EXPECT_FALSE (deviceManager.isMidiInputDeviceEnabled ("999-0"));
    EXPECT_FALSE (wiring.wire ({}));
}
