#include "SequencerTap.h"

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>

SequencerTap::SequencerTap (const std::string& identifier)
{
    const auto dash = identifier.find ('-');

    if (dash == std::string::npos
        || snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
    {
        sequencer = nullptr;
        return;
    }

    snd_seq_set_client_name (sequencer, "Varnelo-QA test tap");
    const auto port = snd_seq_create_simple_port (sequencer, "tap", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, SND_SEQ_PORT_TYPE_APPLICATION);

    if (port < 0
        || snd_seq_connect_from (sequencer, port, std::atoi (identifier.c_str()), std::atoi (identifier.c_str() + dash + 1)) < 0
        || pipe2 (stopPipe, O_CLOEXEC) < 0)
        return;

    thread = std::thread ([this] { read(); });
}

SequencerTap::~SequencerTap()
{
    if (thread.joinable())
    {
        const char stop = 0;
        [[maybe_unused]] const auto written = write (stopPipe[1], &stop, 1);
        thread.join();
    }

    for (const auto fd : stopPipe)
        if (fd >= 0)
            close (fd);

    if (sequencer != nullptr)
        snd_seq_close (sequencer);
}

void SequencerTap::read()
{
    const auto count = snd_seq_poll_descriptors_count (sequencer, POLLIN);
    std::vector<pollfd> fds ((size_t) count + 1);
    fds[0] = { stopPipe[0], POLLIN, 0 };
    snd_seq_poll_descriptors (sequencer, fds.data() + 1, (unsigned int) count, POLLIN);

    for (;;)
    {
        if (poll (fds.data(), (nfds_t) fds.size(), -1) < 0 && errno != EINTR)
            return;

        if (fds[0].revents != 0)
            return;

        for (;;)
        {
            snd_seq_event_t* event = nullptr;
            const auto result = snd_seq_event_input (sequencer, &event);

            if (result == -ENOSPC)
            {
                overflow = true;
                continue;
            }

            if (result < 0 || event == nullptr)
                break;

            if (event->type == SND_SEQ_EVENT_CONTROLLER)
            {
                ++controllers[event->data.control.param & 127];
                last = (int) (event->data.control.param & 127);
            }
            else if (event->type == SND_SEQ_EVENT_NOTEON && event->data.note.velocity > 0)
            {
                ++noteOns[event->data.note.note & 127];
            }
        }
    }
}
