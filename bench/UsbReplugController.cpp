#include "UsbReplugController.h"
#include "ControllerDescription.h"
#include "UsbGadget.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <poll.h>
#include <stdexcept>

namespace
{
// The name the tool looks for: the host names the device's client after it.
const std::string product = ControllerDescription::name;
} // namespace

UsbReplugController::UsbReplugController()
{
    try
    {
        queries = std::make_unique<InProcessController> (InProcessController::Start::unplugged);
    }
    catch (const std::runtime_error&)
    {
        whyNot = "no sequencer client";
        return;
    }

    if (snd_seq_open (&announcements, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
    {
        announcements = nullptr;
        whyNot = "no sequencer client for the announcements";
        return;
    }

    snd_seq_set_client_name (announcements, "Varnelo benchmark USB watch");
    const auto port = snd_seq_create_simple_port (announcements, "announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, SND_SEQ_PORT_TYPE_APPLICATION);

    if (port < 0 || snd_seq_connect_from (announcements, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
    {
        whyNot = "cannot subscribe to the sequencer's announcements";
        return;
    }

    try
    {
        // Made plugged in, once enumerated; each round then starts unplugged.
        gadget = std::make_unique<UsbGadget> (product, std::string(), 1);
        gadget->unplug();
    }
    catch (const std::exception& e)
    {
        whyNot = e.what();
        return;
    }

    listener = std::thread ([this] { listenToAnnouncements(); });
}

UsbReplugController::~UsbReplugController()
{
    stopping = true;

    if (listener.joinable())
        listener.join();

    gadget.reset();

    if (announcements != nullptr)
        snd_seq_close (announcements);
}

bool UsbReplugController::plugIn()
{
    if (gadget == nullptr || gadget->isPlugged())
        return false;

    // Forgotten before the write, so that the announcement of this plug is never missed.
    listedTicks = 0;
    hostClient = -1;

    try
    {
        gadget->bind();
    }
    catch (const std::exception&)
    {
        return false;
    }

    return true;
}

void UsbReplugController::unplug()
{
    if (gadget != nullptr && gadget->isPlugged())
        gadget->unplug();
}

void UsbReplugController::sendControllerMessage (int controller, int value)
{
    if (gadget == nullptr || ! gadget->isPlugged())
        return;

    // Whole, with its status byte. Before the host opens the device's input
    // it is dropped or held by the gadget; the next one follows within a millisecond.
    const unsigned char bytes[] { 0xb0, (unsigned char) controller, (unsigned char) value };
    std::string error;
    gadget->write (bytes, sizeof (bytes), error);
}

std::optional<UsbReplugController::Clock::time_point> UsbReplugController::portListedAt() const
{
    const auto ticks = listedTicks.load();

    if (ticks == 0)
        return std::nullopt;

    return Clock::time_point (Clock::duration (ticks));
}

std::vector<UsbReplugController::Address> UsbReplugController::receivers() const
{
    return queries->subscribersOf ({ hostClient.load(), 0 });
}

bool UsbReplugController::exists (const Address& address) const
{
    return queries->exists (address);
}

void UsbReplugController::listenToAnnouncements()
{
    std::vector<pollfd> fds ((size_t) snd_seq_poll_descriptors_count (announcements, POLLIN));
    snd_seq_poll_descriptors (announcements, fds.data(), (unsigned int) fds.size(), POLLIN);
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca (&info);

    while (! stopping)
    {
        // Wakes now and then to see whether it is to stop.
        if (poll (fds.data(), (nfds_t) fds.size(), 100) <= 0)
            continue;

        snd_seq_event_t* event = nullptr;

        while (snd_seq_event_input (announcements, &event) >= 0 && event != nullptr)
        {
            // Timed first: the name is asked of the sequencer after.
            const auto now = Clock::now();

            if (event->type != SND_SEQ_EVENT_PORT_START || event->data.addr.port != 0)
                continue;

            const auto client = event->data.addr.client;

            if (snd_seq_get_any_client_info (announcements, client, info) == 0 && product == snd_seq_client_info_get_name (info))
            {
                hostClient = client;
                auto unset = Clock::rep (0);
                listedTicks.compare_exchange_strong (unset, now.time_since_epoch().count());
            }
        }
    }
}
