#pragma once

#include "InProcessController.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class UsbGadget;

/** The re-plug benchmark's controller as a USB device: the virtual
    controller's gadget named "varnelo", bound to and unbound from its device
    controller, which the kernel's own USB MIDI driver enumerates each time as
    a device plugged in. A thread of its own notes when the host's sequencer
    announces the device's port, to tell the kernel's enumeration from the
    tool's part. Used by one thread at a time, but for that thread. */
class UsbReplugController final
{
public:
    using Clock = std::chrono::steady_clock;
    using Address = InProcessController::Address;

    /** Makes the gadget, unplugged, and starts listening to the sequencer's
        announcements; problem() says what is missing where it cannot. */
    UsbReplugController();

    /** Stops listening and removes the gadget. */
    ~UsbReplugController();

    /** Whether the gadget and the sequencer clients could be made. */
    bool isOpen() const noexcept { return problem().empty(); }

    /** What kept the gadget from being made; empty if nothing did. */
    const std::string& problem() const noexcept { return whyNot; }

    /** Writes the device controller to the gadget's UDC (plugs it in) and
        returns at once, before the host has enumerated it; false if the
        kernel refused. */
    bool plugIn();

    /** Unbinds the gadget (unplugs it), if it is plugged in. */
    void unplug();

    /** Sends this controller on channel 1 with this value through the
        gadget's rawmidi port; nothing if it is not plugged in. */
    void sendControllerMessage (int controller, int value);

    /** When the host's sequencer announced the device's port since the last
        plugIn(), as this thread of its own heard it; none yet if it has not. */
    std::optional<Clock::time_point> portListedAt() const;

    /** The ports subscribed to the device's port on the host now: the tool's
        input port while it has the controller open. */
    std::vector<Address> receivers() const;

    /** Whether this port exists on the sequencer now. */
    bool exists (const Address& address) const;

private:
    void listenToAnnouncements(); // the announcement thread

    std::string whyNot;
    std::unique_ptr<UsbGadget> gadget;
    std::unique_ptr<InProcessController> queries; // never plugged in: a client of its own to ask the sequencer about ports
    snd_seq_t* announcements = nullptr; // the announcement thread's own client

    std::atomic<int> hostClient { -1 }; // the device's client on the host, once announced
    std::atomic<Clock::rep> listedTicks { 0 }; // 0: not announced since the last plugIn()
    std::atomic<bool> stopping { false };
    std::thread listener;

    UsbReplugController (const UsbReplugController&) = delete;
    UsbReplugController& operator= (const UsbReplugController&) = delete;
};
