#pragma once

#include <vector>

// ALSA's own declaration, so that this header does not pull in asoundlib.h.
typedef struct _snd_seq snd_seq_t;

/** The re-plug benchmark's controller: a sequencer client in the benchmark's
    own process whose port named "varnelo" it deletes and creates again, as
    the sequencer sees a controller unplugged and plugged back in. Used by one
    thread at a time. */
class ReplugController final
{
public:
    /** A port on the sequencer. */
    struct Address
    {
        int client = -1, port = -1;
    };

    /** Opens the sequencer client, with no port yet. */
    ReplugController();

    /** Closes the client; its port goes with it. */
    ~ReplugController();

    /** Whether the sequencer client could be opened. */
    bool isOpen() const noexcept { return sequencer != nullptr; }

    /** Creates the "varnelo" port (plugs the controller in); false if the
        sequencer refused. */
    bool plugIn();

    /** Deletes the port (unplugs the controller), if there is one. */
    void unplug();

    /** Sends this controller on channel 1 with this value at once to every
        port subscribed to the controller's; nothing if it is not plugged in. */
    void sendControllerMessage (int controller, int value);

    /** The ports subscribed to the controller's port now: the tool's input
        port while it has the controller open. */
    std::vector<Address> receivers() const;

    /** The ports subscribed to read from this port now, whoever's it is. */
    std::vector<Address> subscribersOf (const Address& address) const;

    /** Whether this port exists on the sequencer now. */
    bool exists (const Address& address) const;

private:
    snd_seq_t* sequencer = nullptr;
    int port = -1; // -1 while unplugged

    ReplugController (const ReplugController&) = delete;
    ReplugController& operator= (const ReplugController&) = delete;
};
