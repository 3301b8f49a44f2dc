#pragma once

#include "ScriptedController.h"

#include <string>
#include <vector>

// ALSA's own declaration, so that this header does not pull in asoundlib.h.
typedef struct _snd_seq snd_seq_t;

/** The controller as a sequencer client of this process, beside the tool:
    the same port as the virtual controller's ("varnelo", port 0), made,
    deleted and made again under the same number, and sent from at once, on
    the calling thread. The tests drive it with the virtual controller's
    script lines; the re-plug benchmark also with the operations under them,
    and asks it which ports read its port. Used by one thread at a time.
*/
class InProcessController final : public ScriptedController
{
public:
    /** A port on the sequencer. */
    struct Address
    {
        int client = -1, port = -1;
    };

    /** Whether the port is there from the start. */
    enum class Start
    {
        pluggedIn,
        unplugged
    };

    /** What a message does that finds the tool's queue full: waits for room
        (every message arrives, the tests' need), or is dropped at once (the
        sender's clock is never held up, the benchmark's). */
    enum class WhenFull
    {
        wait,
        drop
    };

    /** Opens the client, and with Start::pluggedIn creates the port. Throws
        where there is no sequencer or the port cannot be made. */
    explicit InProcessController (Start start = Start::pluggedIn, WhenFull whenFull = WhenFull::wait);

    /** Closes the client; its port goes with it. */
    ~InProcessController() override;

    /** Runs the lines, one after another, before it returns: the script
        commands cc, note and off (channel 1), wait, unplug, plug and await;
        throws on any other line, naming it. */
    void send (const std::string& lines) override;

    /** Creates the port (plugs the controller in); false where it is plugged
        in already or the sequencer refused. */
    bool plugIn();

    /** Deletes the port (unplugs the controller), if it is plugged in. */
    void unplug();

    /** Sends this controller change on channel 1 at once to every port
        subscribed to the controller's; nothing while it is unplugged. */
    void sendControllerMessage (int controller, int value);

    /** The ports subscribed to the controller's port now: the tool's input
        port while it has the controller open. */
    std::vector<Address> receivers() const;

    /** The ports subscribed to read from this port now, whoever's it is. */
    std::vector<Address> subscribersOf (const Address& address) const;

    /** Whether this port exists on the sequencer now. */
    bool exists (const Address& address) const;

private:
    void runLine (const std::string& line);
    void awaitSubscriber();
    void output (int type, int first, int second);

    snd_seq_t* sequencer = nullptr;
    bool plugged = false;

    InProcessController (const InProcessController&) = delete;
    InProcessController& operator= (const InProcessController&) = delete;
};
