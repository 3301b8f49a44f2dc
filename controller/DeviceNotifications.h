#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

/** The system's own word that MIDI inputs came or went, beside the watch's
    poll: it wakes the watch at once, and keeps what the system said went
    until the watch asks.

    Linux: the tool's own sequencer client, subscribed to the system's
    announce port, tells it what it reads there (SequencerInput). Windows:
    the configuration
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

    /** Starts listening; wake is called, on a thread of the system's or of
        this object's, whenever an input may have come or gone. Message thread. */
    explicit DeviceNotifications (std::function<void()> wake);

    /** Stops listening; returns once no call to wake is running. Message thread. */
    ~DeviceNotifications();

    /** Whether the system's notifications are being received; false where
        there are none or they could not be had. Any thread. */
    bool isListening() const;

    /** The removals reported since the last call, oldest first. Any thread. */
    std::vector<Removal> takeRemovals();

    /** Notes that inputs went and wakes the watch. Called by whatever hears
        the system (the platform's listener; on Linux the tool's sequencer
        client), on its own thread. */
    void inputWent (Removal removal);

    /** Wakes the watch: inputs may have come or changed. Called as inputWent is. */
    void inputsChanged();

    /** Notes whether the system's announcements are being heard where
        another object hears them for this one (Linux: the tool's sequencer
        client, once it has subscribed to them). Its reader thread, or the
        thread that opens it. */
    void announcementsHeard (bool heard);

private:
    struct Native;

    std::function<void()> wake;
    juce::CriticalSection removalsLock; // held only to add or take
    std::vector<Removal> removals;
    std::atomic<bool> heardByAnother { false };
    std::unique_ptr<Native> native; // last: it goes first, before what it calls

    JUCE_DECLARE_NON_COPYABLE (DeviceNotifications)
};
