/*
 * Plays the controller's part through an ALSA sequencer client, driven by script lines or by
 * direct calls. send() splits a script into lines, runLine() looks up each command, and the
 * message commands end in output(), which hands one event to whatever is subscribed to the port.
 * The flag plugged decides whether there is a port to send from: plugIn() and unplug() keep it in
 * step with the port, and output() and receivers() consult it first. Everything runs on the
 * calling thread, so a wait or await line holds up the lines after it.
 */
#include "InProcessController.h"
#include "ControllerDescription.h"
#include "ScriptCommands.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace
{
constexpr int portNumber = 0;
} // namespace

InProcessController::InProcessController (Start start, WhenFull whenFull)
{
    // Non-blocking mode is what makes a send to a full queue fail at once instead of waiting for
    // room.
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, whenFull == WhenFull::drop ? SND_SEQ_NONBLOCK : 0) < 0)
        throw std::runtime_error ("no sequencer for the in-process controller");

    snd_seq_set_client_name (sequencer, "Varnelo in-process controller");

    if (start == Start::pluggedIn && ! plugIn())
    {
        // A constructor that throws gets no destructor call, so the client has to be closed here
        // or it would stay open.
        snd_seq_close (sequencer);
        throw std::runtime_error ("cannot create the in-process controller's port");
    }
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
    std::string word;
    // Arguments a line leaves out stay 0: "note 60" gives first = 60 and second = 0, a note-on
    // with velocity 0.
    int first = 0, second = 0;
    words >> word >> first >> second;

    const auto cannotRun = [&line] { return std::runtime_error ("the in-process controller cannot run '" + line + "'"); };
    const auto* command = ScriptCommands::find (word);

    if (command == nullptr)
        throw cannotRun();

    using ScriptCommands::Id;

    // Each case that can be run returns from the function; whatever breaks out of the switch ends
    // at the throw below.
    switch (command->id)
    {
        case Id::cc:
            return output (SND_SEQ_EVENT_CONTROLLER, first, second);

        case Id::note:
            return output (SND_SEQ_EVENT_NOTEON, first, second);

        case Id::off:
            return output (SND_SEQ_EVENT_NOTEOFF, first, second);

        case Id::wait:
            return std::this_thread::sleep_for (std::chrono::milliseconds (first));

        case Id::unplug:
            // unplug() quietly does nothing without a port, so the check is made here to turn an
            // unplug line out of turn into an error.
            if (! plugged)
                throw cannotRun();

            return unplug();

        case Id::plug:
            if (! plugIn())
                throw cannotRun();

            return;

        case Id::await:
            return awaitSubscriber();

        // Commands the script language knows but this controller does not carry out.
        case Id::program:
        case Id::sysex:
        case Id::rate:
        case Id::hold:
        case Id::release:
        case Id::port:
        case Id::from:
            break;
    }

    throw cannotRun();
}

bool InProcessController::plugIn()
{
    if (plugged)
        return false;

    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);
    snd_seq_port_info_set_name (info, ControllerDescription::name);
    // READ with SUBS_READ lets other clients subscribe to what this port sends.
    snd_seq_port_info_set_capability (info, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    snd_seq_port_info_set_type (info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
    // Asks for the port number set below rather than the next free one, so that a re-plugged
    // controller returns at the same address.
    snd_seq_port_info_set_port_specified (info, 1);
    snd_seq_port_info_set_port (info, portNumber);
    // A refused port leaves plugged false, so a later call may try again.
    plugged = snd_seq_create_port (sequencer, info) >= 0;
    return plugged;
}

void InProcessController::unplug()
{
    if (plugged)
        snd_seq_delete_port (sequencer, portNumber);

    plugged = false;
}

void InProcessController::sendControllerMessage (int controller, int value)
{
    output (SND_SEQ_EVENT_CONTROLLER, controller, value);
}

// Polls every 10 ms until the port has at least one reader. A failed port lookup counts as not
// yet, and there is no time limit.
void InProcessController::awaitSubscriber()
{
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);

    while (snd_seq_get_port_info (sequencer, portNumber, info) != 0 || snd_seq_port_info_get_read_use (info) == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
}

void InProcessController::output (int type, int first, int second)
{
    if (! plugged)
        return;

    snd_seq_event_t event;
    snd_seq_ev_clear (&event);
    snd_seq_ev_set_source (&event, portNumber);
    // Addressed to the port's subscribers, not to a fixed destination, and sent directly, without
    // being scheduled on a sequencer queue.
    snd_seq_ev_set_subs (&event);
    snd_seq_ev_set_direct (&event);

    // The fields as snd_seq_ev_set_controller and snd_seq_ev_set_noteon set
    // them, filled in by hand (ALSA's macros clear the length bits with a
    // signed mask, which the warnings of the tool's builds reject), on an
    // event cleared already: a fixed-length event, channel 1.
    event.type = (snd_seq_event_type_t) type;

    // The event's data is a union, so only the member that belongs to the type may be filled in;
    // note-on and note-off share the note member.
    if (type == SND_SEQ_EVENT_CONTROLLER)
    {
        event.data.control.param = (unsigned int) first;
        event.data.control.value = second;
    }
    else
    {
        event.data.note.note = (unsigned char) first;
        event.data.note.velocity = (unsigned char) second;
    }

    // Where the tool's queue is full a dropped message (WhenFull::drop) is
    // simply not heard; the benchmark's next one follows within a millisecond.
    snd_seq_event_output_direct (sequencer, &event);
}

std::vector<InProcessController::Address> InProcessController::receivers() const
{
    if (! plugged)
        return {};

    return subscribersOf ({ snd_seq_client_id (sequencer), portNumber });
}

std::vector<InProcessController::Address> InProcessController::subscribersOf (const Address& address) const
{
    std::vector<Address> found;

    // An Address starts out as -1, which the casts below would turn into 255, so unset ones are
    // answered with an empty list.
    if (address.client < 0 || address.port < 0)
        return found;

    snd_seq_addr_t root {};
    root.client = (unsigned char) address.client;
    root.port = (unsigned char) address.port;

    snd_seq_query_subscribe_t* query = nullptr;
    snd_seq_query_subscribe_alloca (&query);
    snd_seq_query_subscribe_set_root (query, &root);
    snd_seq_query_subscribe_set_type (query, SND_SEQ_QUERY_SUBS_READ);
    snd_seq_query_subscribe_set_index (query, 0);

    // Each query yields the one subscriber at the current index; the index then moves on, and the
    // first one past the last subscriber makes the query fail, which ends the loop.
    while (snd_seq_query_port_subscribers (sequencer, query) >= 0)
    {
        const auto* subscriber = snd_seq_query_subscribe_get_addr (query);
        found.push_back ({ subscriber->client, subscriber->port });
        snd_seq_query_subscribe_set_index (query, snd_seq_query_subscribe_get_index (query) + 1);
    }

    return found;
}

bool InProcessController::exists (const Address& address) const
{
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);
    // Looks the port up by client and port number, so it works for other clients' ports as well as
    // this one's.
    return snd_seq_get_any_port_info (sequencer, address.client, address.port, info) >= 0;
}
