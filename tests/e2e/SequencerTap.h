#pragma once

#include <atomic>
#include <string>
#include <thread>

typedef struct _snd_seq snd_seq_t;

/** A listener of the test's own on a sequencer port, beside the tool: it
    counts what the sequencer delivers to the port's subscribers. Through a
    USB gadget the kernel now and then loses a message on its way from the
    gadget to the host, before the sequencer has it (the gadget's rawmidi
    counts it sent, the host's never receives it): the tool can only be held
    to what the sequencer delivered, which this tells. Subscribed when made,
    so it hears everything sent after that; its own thread reads. */
class SequencerTap final
{
public:
    /** Subscribes to the port of this JUCE identifier ("client-port"). Test thread. */
    explicit SequencerTap (const std::string& identifier);

    /** Unsubscribes and stops its thread. Test thread. */
    ~SequencerTap();

    /** True if it is subscribed to the port. Any thread. */
    bool isListening() const noexcept { return thread.joinable(); }

    /** How many control changes of this controller number have arrived. Any thread. */
    int controllerCount (int number) const { return controllers[(size_t) (number & 127)].load(); }

    /** How many note-ons of this note have arrived. Any thread. */
    int noteOnCount (int note) const { return noteOns[(size_t) (note & 127)].load(); }

    /** The controller number of the last control change that arrived; -1 before any. Any thread. */
    int lastController() const { return last.load(); }

    /** True if the sequencer dropped events because this tap read too slowly:
        then its counts are too low. Any thread. */
    bool overflowed() const { return overflow.load(); }

private:
    // Its own thread.
    void read();

    snd_seq_t* sequencer = nullptr;
    int stopPipe[2] { -1, -1 };
    std::atomic<int> controllers[128] {};
    std::atomic<int> noteOns[128] {};
    std::atomic<int> last { -1 };
    std::atomic<bool> overflow { false };
    std::thread thread;
};
