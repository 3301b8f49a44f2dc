#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

/** The system's own word that MIDI inputs came or went, beside the watch's
    poll: it wakes the watch at once, and keeps what the system said went
    until the watch asks.

    Linux: a sequencer client of its own subscribed to the system's announce
    port, made as soon as there is a sequencer. Windows: the configuration
    manager's device-interface arrival and removal notifications, which name
    the interface that went by its path. Elsewhere nothing: the poll alone
    finds every change.
*/
class DeviceNotifications final
{
public:
    /** Inputs that the system said went away. */
    struct Removal
    {
        /** The identifier of the input that went; with matchesPrefix the start
            that the identifiers of every input that went share (empty when the
            system did not say which went). */
        juce::String identifier;
        bool matchesPrefix = false;

        /** Whether identifier is the path of a Windows device interface
            ("\\?\USB#VID_...#{...}\GLOBAL"), which Windows compares
            without regard to case. */
        bool isDeviceInterface = false;

        /** Whether the input with this identifier is among those that went. Any thread. */
        bool covers (const juce::String& inputIdentifier) const;

        /** The removal of the Windows device interface with this path, as the
            configuration manager's notification gives it; an empty path says
            nothing of which went, so it covers every input. Any thread. */
        static Removal ofDeviceInterface (const juce::String& symbolicLink);
    };

    /** The name that a listening thread of this object's bears (Linux), for
        the system and a debugger. */
    static constexpr const char* threadName = "Varnelo devices";

    /** Starts listening; wake is called, on a thread of the system's or of
        this object's, whenever an input may have come or gone. Message thread. */
    explicit DeviceNotifications (std::function<void()> wake);

    /** Stops listening; returns once no call to wake is running. Message thread. */
    ~DeviceNotifications();

    /** Whether the system's notifications are being received; false where
        there are none or they could not be had. Any thread. */
    bool isListening() const;

    /** Starts listening where it could not before and now can (Linux: a
        sequencer that was missing has come); does nothing otherwise. The
        thread that takes the removals, one at a time. */
    void listenIfNotYet();

    /** The removals reported since the last call, oldest first. Any thread. */
    std::vector<Removal> takeRemovals();

private:
    struct Native;

    // Called by the platform's listener, on its thread.
    void inputWent (Removal removal);
    void inputsChanged();

    std::function<void()> wake;
    juce::CriticalSection removalsLock; // held only to add or take
    std::vector<Removal> removals;
    std::unique_ptr<Native> native; // last: it goes first, before what it calls

    JUCE_DECLARE_NON_COPYABLE (DeviceNotifications)
};
