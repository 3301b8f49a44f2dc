#pragma once

#include "ControllerSetup.h"
#include "DeliveryMarkers.h"
#include "DeviceManagerWiring.h"
#include "DeviceNotifications.h"
#include "MidiInputList.h"

#include <atomic>
#include <memory>
#include <thread>

/** The link from the controller's MIDI input to one MIDI callback: the device
    manager, its set-up, the wiring, the system's device notifications and
    the watch thread, started and stopped in the order they rely on.

    The watch thread looks at the list of MIDI inputs every 500 ms, and at
    once whenever the system says an input came or went, and wires or unwires
    the controller's input (see ControllerWatch). Messages from the wired
    input reach the callback on the device manager's MIDI thread.
*/
class ControllerConnection final
{
public:
    /** How the watch learns of inputs that came or went between its passes. */
    enum class Watching
    {
        pollAndNotifications, // the system's notifications wake it at once (the tool)
        pollOnly // every 500 ms only (for comparison in the benchmark)
    };

    /** The name the watch thread bears, for the system and a debugger. */
    static constexpr const char* watchThreadName = "Varnelo watch";

    /** Prepares the device manager for MIDI input only and enables the
        controller's input if it is present now; nothing reaches the callback
        before start(). Message thread. */
    explicit ControllerConnection (juce::MidiInputCallback& callback,
                                   Watching watching = Watching::pollAndNotifications);

    /** Stops the watch, removes every registration of the callback and closes
        every input it may have opened; no call into the callback runs after it
        returns. Message thread. */
    ~ControllerConnection();

    /** Registers the callback for the controller if it is listed now, then
        starts the notifications and the watch thread. If the thread cannot be
        started, the thread library's error leaves it with nothing registered.
        Message thread, once. */
    void start();

    /** The device manager, for looking at what it holds; made anew once
        where the sequencer came after the connection (so not to be kept
        across the watch's passes). Message thread. */
    const juce::AudioDeviceManager& getDeviceManager() const noexcept { return midiSide->deviceManager; }

    /** Whether the system's device notifications are being received (the poll
        alone works otherwise). Any thread. */
    bool hasDeviceNotifications() const;

    /** How many times the watch found the wired input open but unheard, with
        no word from the system that it went, and opened it afresh. Any thread. */
    int getDeafInputReopens() const noexcept { return deafInputReopens; }

    /** How many times the watch closed an input that went without its marker
        having said that the input's last messages were in: no marker could
        be sent, or none came within the limit. Any thread. */
    int getDrainsWithoutMarker() const noexcept { return drainsWithoutMarker; }

    /** How many passes the watch has finished since start(), so that a test
        can wait for the watch to have looked rather than for a time. Any thread. */
    int getWatchPassCount() const noexcept { return watchPasses.load(); }

private:
    // Hands every message on to the callback but the connection's own
    // markers, which tell how far an input's deliveries have come (a SysEx
    // that only looks like one is handed on); notes when the last message
    // came and whether a call is under way, for where no marker can be
    // sent. MIDI thread.
    struct MarkedCallback final : juce::MidiInputCallback
    {
        explicit MarkedCallback (juce::MidiInputCallback& callbackToCall)
            : callback (callbackToCall)
        {
        }

        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

        juce::MidiInputCallback& callback;
        const DeliveryMarkers markers; // this connection's own, made and read on any thread
        std::atomic<juce::uint32> lastDelivery { 0 }; // when the last call ended
        std::atomic<int> callsUnderway { 0 };
        std::atomic<juce::uint32> lastMarker { 0 }; // the number of the last marker seen
    };

    // The device manager with the set-up and the wiring made on it: the MIDI
    // side, made anew as one when the sequencer comes late. Message thread.
    struct MidiSide final
    {
        MidiSide (juce::MidiInputCallback& callback, const juce::String& controllerId)
            : setup (deviceManager, controllerId), wiring (deviceManager, callback)
        {
        }

        // First, so that it is complete when the others start and still there when they go.
        juce::AudioDeviceManager deviceManager;
        ControllerSetup setup;
        DeviceManagerWiring wiring;
    };

    void remakeMidiSideIfTheSequencerCame(); // watch thread
    void openSilentInput(); // message thread at start, then the watch thread
    void watchForController(); // watch thread
    void waitForLastDeliveries(); // watch thread
    void waitUntilDeliveriesStop(); // watch thread
    void stop();

    // The input list comes before anything that lists or opens inputs, so
    // that libasound is quiet from the first look; the device manager comes
    // before the objects that open and wire it, so it is complete when they
    // start and still there when they go.
    MarkedCallback markedCallback;
    MidiInputList inputList;
    // Whether the system had a sequencer when the MIDI side was made: only the
    // list's own input says so on every system that has one. Watch thread
    // once started.
    bool midiSideHasSequencer = inputList.silentInputIdentifier().isNotEmpty();
    std::unique_ptr<MidiSide> midiSide;
    const Watching watching;
    // False once stop() has begun: a remake the watch asked for and gave up
    // waiting for then does nothing. Read and written on the message thread.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    juce::WaitableEvent wakeUp; // cuts the watch's pause short: a notification or stop()
    std::atomic<bool> stopRequested { false };
    std::atomic<int> watchPasses { 0 }; // counted by the watch thread at the end of each pass
    std::unique_ptr<DeviceNotifications> notifications; // outlives the watch thread, which reads it
    std::unique_ptr<std::thread> watchThread;

    // Kept open while the connection lives: JUCE closes its ALSA client, and
    // with it its MIDI thread, when the last input it has open closes, which
    // takes up to a tenth of a second; while this one is open, a re-plugged
    // controller is listened to again at once. It never delivers anything.
    struct Silence final : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    } silence;
    std::unique_ptr<juce::MidiInput> silentInput;
    ControllerWatch::State watchState; // watch thread only, while it runs
    juce::uint32 markersSent = 0; // watch thread only
    std::atomic<int> deafInputReopens { 0 };
    std::atomic<int> drainsWithoutMarker { 0 };

    JUCE_DECLARE_NON_COPYABLE (ControllerConnection)
};
