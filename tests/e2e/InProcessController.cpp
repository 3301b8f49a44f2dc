/*
 * Turns script text into ALSA sequencer events and port changes, all on the calling thread. The
 * text is split into lines, and each line is dispatched to an event, a sleep, a wait for a reader
 * or a port change before the next one is read. The plugged flag records whether the port exists:
 * it guards both port changes and decides whether an event goes out. The client stays open across
 * an unplug, so the port returns under the same client and port numbers.
 */
#include "InProcessController.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace
{
constexpr int portNumber = 0;

void createPort (snd_seq_t* sequencer)
{
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);
    snd_seq_port_info_set_name (info, "varnelo");
    snd_seq_port_info_set_capability (info, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    snd_seq_port_info_set_type (info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
    // Without this the sequencer would pick the port number itself, and the fixed one used for
    // deleting, polling and sending might not match.
    snd_seq_port_info_set_port_specified (info, 1);
    snd_seq_port_info_set_port (info, portNumber);

    if (snd_seq_create_port (sequencer, info) < 0)
        throw std::runtime_error ("cannot create the in-process controller's port");
}
} // namespace

InProcessController::InProcessController()
{
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        throw std::runtime_error ("no sequencer for the in-process controller");

    snd_seq_set_client_name (sequencer, "Varnelo in-process controller");
    createPort (sequencer);
    plugged = true;
}

InProcessController::~InProcessController()
{
    snd_seq_close (sequencer);
}

void InProcessController::send (const std::string& lines)
{
    std::istringstream in (lines);
    std::string line;

    while (std::getline (in, line))
        if (! line.empty())
            runLine (line);
}

void InProcessController::runLine (const std::string& line)
{
    std::istringstream words (line);
    std::string command;
    int first = 0, second = 0;
    // Numbers a line leaves out stay 0, so "unplug" needs none and "note 64" goes out with
    // velocity 0.
    words >> command >> first >> second;

    if (command == "cc")
        output (SND_SEQ_EVENT_CONTROLLER, first, second);
    else if (command == "note")
        output (SND_SEQ_EVENT_NOTEON, first, second);
    else if (command == "off")
        output (SND_SEQ_EVENT_NOTEOFF, first, second);
    else if (command == "wait")
        std::this_thread::sleep_for (std::chrono::milliseconds (first));
    else if (command == "unplug" && plugged)
    {
        // Reached only while plugged; a second "unplug" in a row falls through to the throw, as
        // does "plug" on a port that exists.
        snd_seq_delete_port (sequencer, portNumber);
        plugged = false;
    }
    else if (command == "plug" && ! plugged)
    {
        createPort (sequencer);
        plugged = true;
    }
    else if (command == "await")
        awaitSubscriber();
    else
        throw std::runtime_error ("the in-process controller cannot run '" + line + "'");
}

void InProcessController::awaitSubscriber()
{
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);

    // The query fails while the port is missing, and the read count is 0 until someone subscribes.
    // Either keeps the loop polling, with no time limit.
    while (snd_seq_get_port_info (sequencer, portNumber, info) != 0 || snd_seq_port_info_get_read_use (info) == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
}

void InProcessController::output (int type, int first, int second)
{
    // Events sent while unplugged are dropped silently, so a script may go on sending.
    if (! plugged)
        return;

    snd_seq_event_t event;
    snd_seq_ev_clear (&event);
    snd_seq_ev_set_source (&event, portNumber);
    snd_seq_ev_set_subs (&event);
    // Direct delivery bypasses the sequencer's queues, so no timestamp or running queue is needed.
    snd_seq_ev_set_direct (&event);

    // The fields as snd_seq_ev_set_controller and snd_seq_ev_set_noteon set
    // them, on an event cleared already (a fixed-length event, channel 1).
    event.type = (snd_seq_event_type_t) type;

    if (type == SND_SEQ_EVENT_CONTROLLER)
    {
        event.data.control.param = (unsigned int) first;
        event.data.control.value = second;
    }
    else
    {
        // Nothing checks the range: the cast keeps the low eight bits, so 300 becomes 44.
        event.data.note.note = (unsigned char) first;
        event.data.note.velocity = (unsigned char) second;
    }

    // This skips the client's output buffer, so no drain call has to follow.
    snd_seq_event_output_direct (sequencer, &event);
}
