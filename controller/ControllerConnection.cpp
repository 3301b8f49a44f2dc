#include "ControllerConnection.h"

ControllerConnection::ControllerConnection (juce::MidiInputCallback& callback, Watching watchingToUse)
    : timedCallback (callback)
    , wiring (deviceManager, timedCallback)
    , watching (watchingToUse)
{
}

ControllerConnection::~ControllerConnection()
{
    stop();
}

void ControllerConnection::start()
{
    // Registers for the controller if it is already there. wiredId stays
    // empty, so the watch's first pass finds it and records it; the wiring
    // keeps this registration rather than making it again.
    wiring.addCallbackIfOpen (ControllerWatch::findController (inputList.list()));

    if (watching == Watching::pollAndNotifications)
        notifications = std::make_unique<DeviceNotifications> ([this] { wakeUp.signal(); });

    try
    {
        watchThread = std::make_unique<std::thread> ([this] { watchForController(); });
    }
    catch (...)
    {
        // No connection results; the start-up registration must not outlive it.
        stop();
        throw;
    }
}

bool ControllerConnection::hasDeviceNotifications() const
{
    return notifications != nullptr && notifications->isListening();
}

void ControllerConnection::watchForController()
{
    while (! stopRequested)
    {
        // Taken before the list is read: what the system reports after this
        // is left for the next pass, which it wakes.
        auto wiredInputWent = false;

        if (notifications != nullptr)
            for (const auto& removal : notifications->takeRemovals())
                wiredInputWent = wiredInputWent || removal.covers (wiredId);

        // An input can be open with nothing of ours subscribed to it: right
        // after a USB device is enumerated, the subscription JUCE makes as it
        // opens the input can fail without a word. It counts as gone, and is
        // opened afresh in this pass.
        if (wiredId.isNotEmpty() && ! inputList.mayBeHeard (wiredId))
            wiredInputWent = true;

        auto inputs = inputList.list();

        // The system reports an input gone as soon as it goes, while the
        // device manager's MIDI thread may still be handing over the last
        // messages it sent: closing the input now would drop them.
        if (ControllerWatch::mustUnwire (inputs, wiredId, wiredInputWent))
        {
            waitUntilDeliveriesStop();
            inputs = inputList.list();
        }

        wiredId = ControllerWatch::runPass (inputs, wiredId, wiredInputWent, wiring);
        ++watchPasses;

        wakeUp.wait (500);
    }
}

void ControllerConnection::waitUntilDeliveriesStop()
{
    // Long enough for the device manager's MIDI thread to have read what the
    // controller sent before it went (under load that thread may not have
    // run yet), then until no message has come for a while; not for ever: a
    // controller that went sends nothing new.
    constexpr juce::uint32 shortestWait = 100, quiet = 20, longestWait = 300;
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto waited = now - start;
        const auto sinceLastMessage = now - timedCallback.lastDelivery.load (std::memory_order_relaxed);

        if (stopRequested || waited >= longestWait || (waited >= shortestWait && sinceLastMessage >= quiet))
            return;

        juce::Thread::sleep (2);
    }
}

void ControllerConnection::stop()
{
    // The watch uses the device manager and the wiring, so it ends first;
    // then the notifications, which it reads.
    stopRequested = true;
    wakeUp.signal();

    if (watchThread != nullptr && watchThread->joinable())
        watchThread->join();

    notifications.reset();

    // Removing a registration waits for a call into the callback in progress
    // to return; no new one starts after it.
    wiring.removeAllCallbacks();

    // JUCE's device manager frees the handler that its open inputs deliver to
    // before it closes them, so an input still open when it goes can deliver
    // into freed memory on the MIDI thread (a flood makes that likely). Every
    // input that the set-up or the watch may have opened is closed here,
    // while the device manager is whole.
    auto identifiers = controllerSetup.getEnabledInputIds();

    for (const auto& input : juce::MidiInput::getAvailableDevices())
        identifiers.addIfNotAlreadyThere (input.identifier);

    identifiers.addIfNotAlreadyThere (wiredId);
    wiring.closeInputs (identifiers);
}
