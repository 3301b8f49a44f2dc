#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _snd_seq snd_seq_t;

/** A listener of the test's own on a sequencer port, beside the tool: it
    counts what the sequencer delivers to the port's subscribers. Through a
    USB gadget the kernel now and then loses a message on its way from the
    gadget to the host, before the sequencer has it (the gadget's rawmidi
    counts it sent, the host's never receives it): the tool can only be held
    to what the sequencer delivered, which this tells. Subscribed when made,
    so it hears everything sent after that; what has arrived is read each
    time it is asked. Test thread. */
class SequencerTap final
{
public:
    /** Subscribes to the port of this JUCE identifier ("client-port"). */
    explicit SequencerTap (const std::string& identifier);

    /** Unsubscribes. */
    ~SequencerTap();

    /** True if it is subscribed to the port. */
    bool isListening() const noexcept { return listening; }

    /** How many control changes of this controller number have arrived. */
    int controllerCount (int number) { return readArrived().controllers[(size_t) (number & 127)]; }

    /** How many note-ons of this note have arrived. */
    int noteOnCount (int note) { return readArrived().noteOns[(size_t) (note & 127)]; }

    /** How many control changes, note-ons and note-offs have arrived in all. */
    int channelMessageCount() { return (int) readArrived().messages.size(); }

    /** The controller number of the last control change that arrived; -1 before any. */
    int lastController() { return readArrived().last; }

    /** True if the sequencer dropped events because this tap read too slowly:
        then its counts are too low. */
    bool overflowed() { return readArrived().overflow; }

    /** Every control change, note-on and note-off that has arrived, in order,
        each as its status byte and two data bytes (0xSSDDDD), as the
        sequencer delivered it. */
    const std::vector<std::uint32_t>& arrivedMessages() { return readArrived().messages; }

private:
    struct Counts
    {
        std::array<int, 128> controllers {}, noteOns {};
        int last = -1;
        bool overflow = false;
        std::vector<std::uint32_t> messages;
    };

    // Takes in every event waiting, without waiting for more.
    const Counts& readArrived();

    snd_seq_t* sequencer = nullptr;
    bool listening = false;
    Counts counts;
};
