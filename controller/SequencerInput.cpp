// The tool's own client of the ALSA sequencer. Three threads use it: the
// message thread while the connection starts and stops, and the watch thread
// in between (listing, wiring, the markers), one at a time; the reader
// thread, which only reads; and the MIDI thread, which only hands messages
// to the callback. The reader and the MIDI thread meet at the queue alone.
#include "SequencerInput.h"
#include "DeviceNotifications.h"
#include "SequencerDecoder.h"
#include "SequencerPorts.h"

#include <alsa/asoundlib.h>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// libasound reports through this instead of writing to standard error: the
// tool writes no log, and without a sequencer it would print a line at every
// look at the list.
void discardAlsaError (const char*, int, const char*, int, const char*, ...) {}

// The kernel's largest input pool, in cells of one event's size; a SysEx's
// data takes cells too.
constexpr int largestPool = 2000;

// One read takes all that the pool can hold, and the largest SysEx it takes,
// with room to spare: whatever waits in the kernel comes out at once.
constexpr size_t readBufferBytes = 2 * largestPool * sizeof (snd_seq_event_t);

// The client's own events, sent from its control port to itself.
constexpr snd_seq_event_type_t markerEvent = SND_SEQ_EVENT_USR0, stopEvent = SND_SEQ_EVENT_USR1;
} // namespace

struct SequencerInput::Native
{
    // What the reader hands the MIDI thread: a message, or the number of one
    // of the client's markers.
    struct Item
    {
        juce::MidiMessage message;
        juce::uint32 marker = 0;
    };

    explicit Native (juce::MidiInputCallback& callbackToCall)
        : callback (callbackToCall)
    {
        snd_lib_error_set_handler (discardAlsaError);
        openIfMissing();
    }

    ~Native()
    {
        stop();
    }

    // Without a sequencer nothing can be listed or wired: tried again at each
    // look, quietly, until there is one (a station with no sound card may
    // load the sequencer's modules only with the first USB MIDI device).
    bool openIfMissing()
    {
        if (sequencer != nullptr)
            return true;

        if (stopped)
            return false;

        snd_seq_t* handle = nullptr;

        if (snd_seq_open (&handle, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            return false;

        stopping = false;
        readerEnded = false;

        // The pool's size before any port exists: a resize drops what the
        // pool holds.
        snd_seq_set_client_name (handle, clientName);
        snd_seq_set_client_pool_input (handle, largestPool);
        snd_seq_set_input_buffer_size (handle, readBufferBytes);

        // Where the client's own events come from and go to; others cannot
        // route it.
        const auto port = snd_seq_create_simple_port (handle, "control", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, SND_SEQ_PORT_TYPE_APPLICATION);

        if (port < 0)
        {
            snd_seq_close (handle);
            return false;
        }

        sequencer = handle;
        ownClient = snd_seq_client_id (handle);
        controlPort = port;

        // The system's word of clients and ports that come and go, read in
        // the same queue; without it the watch's poll alone finds them.
        hearsAnnouncements = snd_seq_connect_from (handle, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) >= 0;

        try
        {
            decoder = std::make_unique<SequencerDecoder>();
            midiThread = std::thread ([this] {
                juce::Thread::setCurrentThreadName (midiThreadName);
                deliver();
            });
            reader = std::thread ([this] {
                juce::Thread::setCurrentThreadName (readerThreadName);
                read();
            });
        }
        catch (...)
        {
            // Nothing is wired yet: the next look tries again.
            closeClient();
            return false;
        }

        if (auto* told = notifications.load())
            told->announcementsHeard (hearsAnnouncements);

        return true;
    }

    void tellOfDevices (DeviceNotifications* toTell)
    {
        notifications = toTell;

        if (toTell != nullptr && sequencer != nullptr)
            toTell->announcementsHeard (hearsAnnouncements);
    }

    // Removes the ports first, so nothing new comes in; the MIDI thread ends
    // before the callback's owner may go; the reader, waiting in the kernel,
    // is woken by an event of the client's own.
    void stop()
    {
        stopped = true;

        if (sequencer == nullptr)
            return;

        for (const auto& wired : ports)
            snd_seq_delete_simple_port (sequencer, wired.second);

        ports.clear();
        closeClient();
    }

    void closeClient()
    {
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            stopping = true;
        }

        queued.notify_all();

        if (midiThread.joinable())
            midiThread.join();

        // Sent again while the pool refuses it: the reader empties the pool
        // at every read.
        while (reader.joinable() && ! readerEnded)
        {
            send (stopEvent, 0);

            for (int i = 0; i < 20 && ! readerEnded; ++i)
                juce::Thread::sleep (1);
        }

        if (reader.joinable())
            reader.join();

        decoder.reset();

        if (sequencer != nullptr)
            snd_seq_close (std::exchange (sequencer, nullptr));
    }

    bool send (snd_seq_event_type_t type, juce::uint32 number) const
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        event.type = type;
        snd_seq_ev_set_source (&event, (unsigned char) controlPort);
        snd_seq_ev_set_dest (&event, (unsigned char) ownClient, (unsigned char) controlPort);
        snd_seq_ev_set_direct (&event);
        event.data.raw32.d[0] = number;
        return snd_seq_event_output_direct (sequencer, &event) >= 0;
    }

    bool isOwn (const snd_seq_event_t& event) const
    {
        return event.source.client == ownClient && event.source.port == controlPort;
    }

    //==============================================================================
    // Reader thread: every event out of the kernel as soon as it is there,
    // the read's whole buffer handed over under one lock.
    void read()
    {
        std::vector<Item> batch;
        std::vector<juce::MidiMessage> decoded;

        for (;;)
        {
            snd_seq_event_t* event = nullptr;
            const auto result = snd_seq_event_input (sequencer, &event);

            if (result == -ENOSPC)
            {
                // The kernel refused events and cleared the queue as this
                // read began: a SysEx under way lost its middle. The read
                // that follows waits for the next event and returns it.
                overflows.fetch_add (1, std::memory_order_relaxed);
                decoder->dropSysEx();

                // Announcements may have gone with it: any input may have gone.
                if (auto* told = notifications.load())
                    told->inputWent ({ {}, true });

                continue;
            }

            if (result < 0 || event == nullptr)
            {
                if (stopping.load())
                    break;

                if (result != -EINTR && result != -EAGAIN)
                    juce::Thread::sleep (10);

                continue;
            }

            if (isOwn (*event))
            {
                if (event->type == stopEvent)
                    break;

                if (event->type == markerEvent)
                    batch.push_back ({ {}, event->data.raw32.d[0] });
            }
            else if (event->source.client == SND_SEQ_CLIENT_SYSTEM && event->source.port == SND_SEQ_PORT_SYSTEM_ANNOUNCE)
            {
                announce (*event);
            }
            else
            {
                decoded.clear();
                decoder->decode (*event, juce::Time::getMillisecondCounterHiRes() * 0.001, decoded);

                for (auto& message : decoded)
                    batch.push_back ({ std::move (message) });
            }

            if (! batch.empty() && snd_seq_event_input_pending (sequencer, 0) == 0)
                handOver (batch);
        }

        readerEnded = true;
    }

    // Reader thread: the system's word of a client or port that came or went.
    // The identifiers of the inputs are "client-port".
    void announce (const snd_seq_event_t& event) const
    {
        auto* told = notifications.load();

        if (told == nullptr)
            return;

        const auto client = juce::String ((int) event.data.addr.client);

        switch (event.type)
        {
            case SND_SEQ_EVENT_PORT_EXIT:
                told->inputWent ({ client + "-" + juce::String ((int) event.data.addr.port), false });
                break;

            case SND_SEQ_EVENT_CLIENT_EXIT:
                told->inputWent ({ client + "-", true });
                break;

            case SND_SEQ_EVENT_PORT_START:
            case SND_SEQ_EVENT_CLIENT_START:
            case SND_SEQ_EVENT_PORT_CHANGE:
                told->inputsChanged();
                break;

            default:
                break;
        }
    }

    void handOver (std::vector<Item>& batch)
    {
        {
            const std::lock_guard<std::mutex> lock (queueLock);

            for (auto& item : batch)
                queue.push_back (std::move (item));
        }

        batch.clear();
        queued.notify_one();
    }

    //==============================================================================
    // MIDI thread: hands on what the reader took, in its order; nothing once
    // the client stops.
    void deliver()
    {
        std::deque<Item> taken;

        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (queueLock);
                queued.wait (lock, [this] { return stopping.load() || ! queue.empty(); });

                if (stopping)
                    return;

                taken.swap (queue);
            }

            for (const auto& item : taken)
            {
                if (stopping.load (std::memory_order_relaxed))
                    return;

                if (item.marker != 0)
                    lastMarker.store (item.marker, std::memory_order_release);
                else
                    callback.handleIncomingMidiMessage (nullptr, item.message);
            }

            taken.clear();
        }
    }

    juce::MidiInputCallback& callback;
    snd_seq_t* sequencer = nullptr;
    int ownClient = -1, controlPort = -1;
    bool stopped = false, hearsAnnouncements = false;
    std::atomic<DeviceNotifications*> notifications { nullptr }; // read by the reader
    std::map<juce::String, int> ports; // the client's port for each wired input, by the input's identifier
    juce::uint32 markersSent = 0; // watch thread

    std::mutex queueLock; // held only to add or take
    std::condition_variable queued;
    std::deque<Item> queue;
    std::atomic<bool> stopping { false }; // written under the lock
    std::atomic<bool> readerEnded { false };
    std::atomic<juce::uint32> lastMarker { 0 }; // the last marker the MIDI thread passed
    std::atomic<int> overflows { 0 };

    std::unique_ptr<SequencerDecoder> decoder; // the reader's alone while it runs

    std::thread midiThread, reader;
};

SequencerInput::SequencerInput (juce::MidiInputCallback& callback)
    : native (std::make_unique<Native> (callback))
{
}

SequencerInput::~SequencerInput() = default;

juce::Array<ControllerWatch::ListedInput> SequencerInput::list()
{
    if (! native->openIfMissing())
        return {};

    return SequencerPorts::listInputs (native->sequencer, native->ownClient);
}

bool SequencerInput::wire (const juce::String& identifier)
{
    snd_seq_addr_t input {};

    if (! native->openIfMissing() || ! SequencerPorts::addressOf (identifier, input))
        return false;

    // Wired at start already: the subscription made then is kept.
    if (native->ports.count (identifier) != 0)
        return true;

    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);

    // Named after the input, as a reader of it shows in the sequencer's list.
    if (snd_seq_get_any_port_info (native->sequencer, input.client, input.port, info) < 0)
        return false;

    const auto port = snd_seq_create_simple_port (native->sequencer,
                                                  snd_seq_port_info_get_name (info),
                                                  SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                  SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

    if (port < 0)
        return false;

    native->ports[identifier] = port;

    // The reader is running already: a controller that sends as soon as it
    // sees the subscription loses nothing. A subscription refused (the input
    // held by another) is left to the look that follows the wiring.
    snd_seq_port_subscribe_t* subscription = nullptr;
    snd_seq_port_subscribe_alloca (&subscription);
    const snd_seq_addr_t own { (unsigned char) native->ownClient, (unsigned char) port };
    snd_seq_port_subscribe_set_sender (subscription, &input);
    snd_seq_port_subscribe_set_dest (subscription, &own);
    snd_seq_subscribe_port (native->sequencer, subscription);
    return true;
}

void SequencerInput::unwire (const juce::String& identifier)
{
    const auto wired = native->ports.find (identifier);

    if (wired == native->ports.end())
        return;

    // Its subscription goes with it. What the input handed over is in the
    // client's queue already, and is still read.
    snd_seq_delete_simple_port (native->sequencer, wired->second);
    native->ports.erase (wired);
}

bool SequencerInput::mayBeHeard (const juce::String& identifier)
{
    snd_seq_addr_t input {};

    if (native->sequencer == nullptr || ! SequencerPorts::addressOf (identifier, input))
        return true;

    const auto wired = native->ports.find (identifier);

    if (wired == native->ports.end())
        return false;

    snd_seq_port_subscribe_t* subscription = nullptr;
    snd_seq_port_subscribe_alloca (&subscription);
    const snd_seq_addr_t own { (unsigned char) native->ownClient, (unsigned char) wired->second };
    snd_seq_port_subscribe_set_sender (subscription, &input);
    snd_seq_port_subscribe_set_dest (subscription, &own);
    return snd_seq_get_port_subscription (native->sequencer, subscription) == 0;
}

void SequencerInput::wireAtStart (const juce::String& identifier)
{
    if (identifier.isNotEmpty())
        wire (identifier);
}

bool SequencerInput::waitForLastDeliveries (const juce::String&, const std::atomic<bool>& stopRequested)
{
    // The sequencer hands the client its events in the order they came: once
    // a marker sent now has passed the MIDI thread, so has everything the
    // input sent before it went, however late that thread runs. A marker
    // that the full pool refuses is sent again; one sent and not seen within
    // a quarter of a second too. The limit only guards against a callback
    // that holds the MIDI thread for good.
    constexpr juce::uint32 resendAfter = 250, longestWait = 3000;

    if (native->sequencer == nullptr)
        return false;

    const auto start = juce::Time::getMillisecondCounter();

    while (! stopRequested && juce::Time::getMillisecondCounter() - start < longestWait)
    {
        if (++native->markersSent == 0)
            ++native->markersSent;

        const auto marker = native->markersSent;

        if (! native->send (markerEvent, marker))
        {
            juce::Thread::sleep (1);
            continue;
        }

        const auto sentAt = juce::Time::getMillisecondCounter();

        while (! stopRequested && juce::Time::getMillisecondCounter() - sentAt < resendAfter)
        {
            // The marker just sent and no other: only it comes behind
            // everything the input handed over before it went.
            if (native->lastMarker.load (std::memory_order_acquire) == marker)
                return true;

            juce::Thread::sleep (1);
        }
    }

    return stopRequested;
}

void SequencerInput::tellOfDevices (DeviceNotifications* notifications)
{
    native->tellOfDevices (notifications);
}

void SequencerInput::stop()
{
    native->stop();
}

int SequencerInput::getOverflows() const noexcept
{
    return native->overflows.load (std::memory_order_relaxed);
}
