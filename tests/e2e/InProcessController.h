#pragma once

#include "ScriptedController.h"

#include <string>

typedef struct _snd_seq snd_seq_t;

/** The controller as a sequencer client of the test's own process, beside
    the tool: the same port as the virtual controller's ("varnelo", port 0),
    made, deleted and made again under the same number, and sent from at
    once, on the test's thread. It understands the script lines cc, note,
    off, wait, unplug, plug and await; send throws on any other. */
class InProcessController final : public ScriptedController
{
public:
    /** Opens the client and creates the port. Throws where there is no sequencer. */
    InProcessController();

    /** Closes the client; its port goes with it. */
    ~InProcessController() override;

    /** Runs the lines, one after another, before it returns. Test thread. */
    void send (const std::string& lines) override;

private:
    void runLine (const std::string& line);
    void awaitSubscriber();
    void output (int type, int first, int second);

    snd_seq_t* sequencer = nullptr;
    bool plugged = false;
};
