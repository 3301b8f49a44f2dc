#pragma once

#include "ControllerInput.h"
#include "DeviceNotifications.h"

#include <atomic>
#include <memory>
#include <thread>

/** The link from the controller's MIDI input to one MIDI callback: the
    system's input (ControllerInput: the tool's own sequencer client on
    Linux, JUCE's device manager elsewhere), the system's device
    notifications and the watch thread, started and stopped in the order
    they rely on.

    The watch thread looks at the list of MIDI inputs every 500 ms, and at
    once whenever the system says an input came or went, and wires or unwires
    the controller's input (see ControllerWatch). Messages from the wired
    input reach the callback on the input's MIDI thread.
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

    /** Prepares the system's input; nothing reaches the callback before
        start(). Message thread. */
    explicit ControllerConnection (juce::MidiInputCallback& callback,
                                   Watching watching = Watching::pollAndNotifications);

    /** Stops the watch, unwires everything and closes every input it may
        have opened; no call into the callback runs after it returns.
        Message thread. */
    ~ControllerConnection();

    /** Wires the controller if it is listed now, then starts the
        notifications and the watch thread. If the thread cannot be started,
        the thread library's error leaves it with nothing wired. Message
        thread, once. */
    void start();

    /** Whether the system's device notifications are being received (the poll
        alone works otherwise). Any thread. */
    bool hasDeviceNotifications() const;

    /** How many times the watch found the wired input open but unheard, with
        no word from the system that it went, and opened it afresh. Any thread. */
    int getDeafInputReopens() const noexcept { return deafInputReopens; }

    /** How many times the watch closed an input that went without knowing
        that the input's last messages were in: the wait went by time (no
        marker can be sent on this system), or the marker did not come
        within the limit. Any thread. */
    int getDrainsWithoutMarker() const noexcept { return drainsWithoutMarker; }

    /** How many times the system refused messages for the tool because its
        input was full (Linux); the message after each still arrives. Any thread. */
    int getOverflows() const noexcept { return input->getOverflows(); }

    /** How many passes the watch has finished since start(), so that a test
        can wait for the watch to have looked rather than for a time. Any thread. */
    int getWatchPassCount() const noexcept { return watchPasses.load(); }

private:
    void watchForController(); // watch thread
    void stop();

    // First, so that it is complete when the watch starts and still there
    // when the watch goes.
    const std::unique_ptr<ControllerInput> input;
    const Watching watching;

    juce::WaitableEvent wakeUp; // cuts the watch's pause short: a notification or stop()
    std::atomic<bool> stopRequested { false };
    std::atomic<int> watchPasses { 0 }; // counted by the watch thread at the end of each pass
    std::unique_ptr<DeviceNotifications> notifications; // outlives the watch thread and the input's reader
    std::unique_ptr<std::thread> watchThread;

    ControllerWatch::State watchState; // watch thread only, while it runs
    std::atomic<int> deafInputReopens { 0 };
    std::atomic<int> drainsWithoutMarker { 0 };

    JUCE_DECLARE_NON_COPYABLE (ControllerConnection)
};
