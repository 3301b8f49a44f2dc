// libFuzzer target for the panel's MIDI callback.
//
// The bytes of an input become a stream of MIDI messages, cut into chunks by
// a header byte each:
//   0x00 to 0x7F  the next (header + 1) bytes, read from the wire: ALSA's
//                 encoder turns them into sequencer events, as the kernel
//                 does a MIDI device's bytes, and the tool's own decoder,
//                 which its sequencer reader runs on every event, turns those
//                 into messages (running status, SysEx of any size in many
//                 events, realtime bytes in the middle of a message, stray
//                 data bytes);
//   0x81 to 0xFF  one message of (header - 0x80) raw bytes, as a driver may
//                 hand them over: truncated, over-long or invalid;
//   0x80          one raw message whose length, up to 65535, is in the next
//                 two bytes (a long SysEx, say).
// A message cut short by the end of the input keeps what there is.
//
// Another thread hands the messages to a real panel's handleIncomingMidiMessage,
// as the tool's MIDI thread does; the message thread then runs what
// was posted. The panel must show exactly what the controller changes and
// notes among the messages say, worked out from their raw bytes by
// PredictedPanel (the tests' prediction, in literals), and
// nothing else: any other difference aborts, and libFuzzer keeps the input.
#include "MainComponent.h"
#include "MessageLoop.h"
#include "PredictedPanel.h"
#include "SequencerDecoder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Hands every message to the panel, as the tool's MIDI thread would, and
// keeps a copy for the prediction. Feeding thread.
struct Feeder final
{
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
    {
        panel.handleIncomingMidiMessage (source, message);
        delivered.push_back (message);
    }

    MainComponent& panel;
    std::vector<juce::MidiMessage> delivered;
};

// The wire of one input: bytes into sequencer events with ALSA's encoder (a
// long SysEx in events of at most 256 bytes, as the kernel's MIDI driver
// sends it), and those into messages with the tool's decoder. Feeding thread.
class Wire final
{
public:
    Wire()
    {
        if (snd_midi_event_new (256, &encoder) < 0)
            std::abort();
    }

    ~Wire() { snd_midi_event_free (encoder); }

    void push (const std::uint8_t* bytes, size_t length, Feeder& feeder)
    {
        while (length > 0)
        {
            snd_seq_event_t event;
            snd_seq_ev_clear (&event);
            const auto used = snd_midi_event_encode (encoder, bytes, (long) length, &event);

            if (used <= 0)
                return;

            bytes += used;
            length -= (size_t) used;

            if (event.type == SND_SEQ_EVENT_NONE)
                continue;

            messages.clear();
            decoder.decode (event, 0.0, messages);

            for (const auto& message : messages)
                feeder.handleIncomingMidiMessage (nullptr, message);
        }
    }

private:
    snd_midi_event_t* encoder = nullptr;
    SequencerDecoder decoder;
    std::vector<juce::MidiMessage> messages;
};

void feed (const std::uint8_t* data, size_t size, Feeder& feeder)
{
    // One for the input, as the tool's reader keeps one for every event.
    Wire wire;
    juce::MidiInput* const source = nullptr;
    size_t at = 0;

    while (at < size)
    {
        const auto header = data[at++];
        size_t length = header < 0x80 ? (size_t) header + 1 : (size_t) header - 0x80;

        if (header == 0x80)
        {
            length = 0;

            for (int i = 0; i < 2 && at < size; ++i)
                length = (length << 8) | data[at++];
        }

        length = std::min (length, size - at);

        if (header < 0x80)
            wire.push (data + at, length, feeder);
        else if (length > 0)
            feeder.handleIncomingMidiMessage (source, juce::MidiMessage (data + at, (int) length));

        at += length;
    }
}

// The MIDI thread of the run: feeds one input at a time to the panel, while
// the message thread waits for it. One thread for the whole run, as the
// tool keeps one, rather than one per input.
class MidiThread final
{
public:
    MidiThread()
        : thread ([this] { run(); })
    {
    }

    ~MidiThread()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            quit = true;
        }

        wake.notify_all();
        thread.join();
    }

    /** Feeds the bytes and returns once they are all handed in. Message thread. */
    void feedAndWait (const std::uint8_t* data, size_t size, Feeder& feeder)
    {
        std::unique_lock<std::mutex> hold (lock);
        job = [=, &feeder] { feed (data, size, feeder); };
        wake.notify_all();
        wake.wait (hold, [this] { return job == nullptr; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> hold (lock);

        for (;;)
        {
            wake.wait (hold, [this] { return quit || job != nullptr; });

            if (quit)
                return;

            job();
            job = nullptr;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::function<void()> job; // guarded by lock
    bool quit = false; // guarded by lock
    std::thread thread;
};

MainComponent* panel = nullptr;
MidiThread* midiThread = nullptr;
} // namespace

// libFuzzer's entry points: set-up once, then one call per input. Main thread,
// which is the message thread.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The whole run shares one message thread (this one) and one panel, as the
    // tool does; each input starts from what the last one left.
    juce::initialiseJuce_GUI();
    panel = new MainComponent();
    midiThread = new MidiThread();
    runMessageLoopUntilPostedHaveRun();

    // At the end of a run the panel goes as the tool's does, after the thread
    // that feeds it: its watch thread stops before the process ends.
    std::atexit ([] {
        delete midiThread;
        delete panel;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    PredictedPanel expected (*panel);
    Feeder feeder { *panel, {} };

    midiThread->feedAndWait (data, size, feeder);
    runMessageLoopUntilPostedHaveRun();

    for (const auto& message : feeder.delivered)
        expected.apply (message);

    const auto shown = PredictedPanel::snapshotOf (*panel);

    for (int i = 0; i < PredictedPanel::childCount; ++i)
    {
        if (shown[(size_t) i] == expected.states()[(size_t) i])
            continue;

        const auto& s = shown[(size_t) i];
        const auto& e = expected.states()[(size_t) i];
        std::fprintf (stderr,
                      "child %d (%s) shows state %d, toggled %d, colour %s, value %.17g, text '%s'; "
                      "expected state %d, toggled %d, colour %s, value %.17g, text '%s' (after %d messages)\n",
                      i,
                      PredictedPanel::kindOf (i),
                      s.buttonState,
                      (int) s.toggled,
                      s.colour.toDisplayString (true).toRawUTF8(),
                      s.value,
                      s.text.toRawUTF8(),
                      e.buttonState,
                      (int) e.toggled,
                      e.colour.toDisplayString (true).toRawUTF8(),
                      e.value,
                      e.text.toRawUTF8(),
                      (int) feeder.delivered.size());
        std::abort();
    }

    return 0;
}
