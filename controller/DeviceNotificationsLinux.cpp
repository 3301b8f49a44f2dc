// The system's notifications on Linux: a sequencer client of the tool's own,
// subscribed to the system announce port (client 0, port 1), which tells of
// every client and port that starts or exits. Its thread waits on the
// sequencer and on a pipe that the destructor writes to.
#include "DeviceNotifications.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

struct DeviceNotifications::Native
{
    explicit Native (DeviceNotifications& ownerToTell)
        : owner (ownerToTell)
    {
        start();
    }

    ~Native()
    {
        if (thread.joinable())
        {
            const char stop = 0;
            [[maybe_unused]] const auto written = write (stopPipe[1], &stop, 1);
            thread.join();
        }

        closeSequencer();
    }

    bool isListening() const { return listening; }

    // Without a sequencer there is nothing to listen to yet: tried again
    // until there is, quietly.
    void start()
    {
        if (listening)
            return;

        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0)
        {
            sequencer = nullptr;
            return;
        }

        snd_seq_set_client_name (sequencer, "Varnelo-QA device watch");

        // Written to by the announce port only: nobody else may subscribe to it.
        const auto port = snd_seq_create_simple_port (sequencer, "announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, SND_SEQ_PORT_TYPE_APPLICATION);

        if (port < 0
            || snd_seq_connect_from (sequencer, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0
            || pipe2 (stopPipe, O_CLOEXEC) < 0)
        {
            closeSequencer();
            return;
        }

        try
        {
            thread = std::thread ([this] {
                juce::Thread::setCurrentThreadName (threadName);
                listen();
            });
            listening = true;
        }
        catch (...)
        {
            // The poll alone then finds every change, as on a system without
            // notifications.
            closeSequencer();
        }
    }

private:
    void closeSequencer()
    {
        for (auto& fd : stopPipe)
            if (fd >= 0)
                close (std::exchange (fd, -1));

        if (sequencer != nullptr)
            snd_seq_close (std::exchange (sequencer, nullptr));
    }

    // Notification thread.
    void listen()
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

            readEvents();
        }
    }

    // Notification thread.
    void readEvents()
    {
        for (;;)
        {
            snd_seq_event_t* event = nullptr;
            const auto result = snd_seq_event_input (sequencer, &event);

            if (result == -ENOSPC)
            {
                // Announcements were lost: any input may have gone.
                owner.inputWent ({ {}, true });
                continue;
            }

            if (result < 0 || event == nullptr)
                return;

            const auto client = juce::String ((int) event->data.addr.client);

            switch (event->type)
            {
                // The identifiers of the device manager's inputs are
                // "client-port".
                case SND_SEQ_EVENT_PORT_EXIT:
                    owner.inputWent ({ client + "-" + juce::String ((int) event->data.addr.port), false });
                    break;

                case SND_SEQ_EVENT_CLIENT_EXIT:
                    owner.inputWent ({ client + "-", true });
                    break;

                case SND_SEQ_EVENT_PORT_START:
                case SND_SEQ_EVENT_CLIENT_START:
                case SND_SEQ_EVENT_PORT_CHANGE:
                    owner.inputsChanged();
                    break;

                default:
                    break;
            }
        }
    }

    DeviceNotifications& owner;
    std::atomic<bool> listening { false };
    snd_seq_t* sequencer = nullptr;
    int stopPipe[2] { -1, -1 };
    std::thread thread;
};

DeviceNotifications::DeviceNotifications (std::function<void()> wakeToCall)
    : wake (std::move (wakeToCall))
    , native (std::make_unique<Native> (*this))
{
}

DeviceNotifications::~DeviceNotifications() = default;

bool DeviceNotifications::isListening() const
{
    return native->isListening();
}

void DeviceNotifications::listenIfNotYet()
{
    native->start();
}
