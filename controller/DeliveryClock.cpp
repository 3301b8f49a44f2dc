#include "DeliveryClock.h"

DeliveryClock::DeliveryClock (juce::MidiInputCallback& callbackToCall)
    : callback (callbackToCall)
{
}

void DeliveryClock::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // Counted while it runs, and its end noted: a call that lasts (a MIDI
    // thread held up in it) is a delivery under way, not a quiet input, and
    // the quiet after it runs from its end. One clock read a message.
    struct Underway final
    {
        explicit Underway (DeliveryClock& c)
            : owner (c)
        {
            owner.callsUnderway.fetch_add (1, std::memory_order_relaxed);
        }

        ~Underway()
        {
            owner.lastDelivery.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
            owner.callsUnderway.fetch_sub (1, std::memory_order_release);
        }

        DeliveryClock& owner;
    } underway (*this);

    callback.handleIncomingMidiMessage (source, message);
}

void DeliveryClock::waitUntilQuiet (const std::atomic<bool>& stopRequested) const
{
    // Long enough for the MIDI thread to have read what the controller sent
    // before it went (under load that thread may not have run yet), then
    // until no message has come for a while; not for ever: a controller that
    // went sends nothing new.
    constexpr juce::uint32 shortestWait = 100, quiet = 20, longestWait = 300, longestCall = 3000;
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        const auto underway = callsUnderway.load (std::memory_order_acquire) > 0;
        const auto now = juce::Time::getMillisecondCounter();
        const auto waited = now - start;
        const auto sinceLastMessage = now - lastDelivery.load (std::memory_order_relaxed);

        if (stopRequested || waited >= longestCall)
            return;

        if (! underway && (waited >= longestWait || (waited >= shortestWait && sinceLastMessage >= quiet)))
            return;

        juce::Thread::sleep (2);
    }
}
