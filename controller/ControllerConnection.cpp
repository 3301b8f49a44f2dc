#include "ControllerConnection.h"

ControllerConnection::ControllerConnection (juce::MidiInputCallback& callback, Watching watchingToUse)
    : input (ControllerInput::create (callback))
    , watching (watchingToUse)
{
}

ControllerConnection::~ControllerConnection()
{
    stop();
}

void ControllerConnection::start()
{
    // Wires the controller if it is already there. The watch state stays
    // empty, so the watch's first pass finds it and records it; the input
    // keeps this wiring rather than making it again.
    input->wireAtStart (ControllerWatch::findController (input->list()));

    if (watching == Watching::pollAndNotifications)
    {
        notifications = std::make_unique<DeviceNotifications> ([this] { wakeUp.signal(); });
        input->tellOfDevices (notifications.get());
    }

    try
    {
        watchThread = std::make_unique<std::thread> ([this] {
            juce::Thread::setCurrentThreadName (watchThreadName);
            watchForController();
        });
    }
    catch (...)
    {
        // No connection results; the start-up wiring must not outlive it.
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
        auto systemSaidItWent = false;

        if (notifications != nullptr)
            for (const auto& removal : notifications->takeRemovals())
                systemSaidItWent = systemSaidItWent || removal.covers (watchState.wiredId);

        const auto gone = ControllerWatch::lookAtWiredInput (watchState, systemSaidItWent, *input);

        if (gone == ControllerWatch::Gone::unheardTwice)
            ++deafInputReopens;

        auto inputs = input->list();

        // The system reports an input gone as soon as it goes, while the
        // input's MIDI thread may still be handing over the last messages it
        // sent: closing the input now would drop them.
        if (ControllerWatch::mustUnwire (inputs, watchState.wiredId, gone != ControllerWatch::Gone::no))
        {
            if (! input->waitForLastDeliveries (watchState.wiredId, stopRequested))
                ++drainsWithoutMarker;

            inputs = input->list();
        }

        watchState = ControllerWatch::runPass (inputs, watchState, gone, *input, *input);

        ++watchPasses;
        wakeUp.wait (500);
    }
}

void ControllerConnection::stop()
{
    // The watch uses the input, so it ends first; then the input, whose
    // reader may be telling the notifications; then the notifications.
    stopRequested = true;
    wakeUp.signal();

    if (watchThread != nullptr && watchThread->joinable())
        watchThread->join();

    input->stop();
    notifications.reset();
}
