#include "ControllerConnection.h"

void ControllerConnection::MarkedCallback::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // Counted while it runs, and its end noted: a call that lasts (a MIDI
    // thread held up in it) is a delivery under way, not a quiet input, and
    // the quiet after it runs from its end. One clock read a message.
    struct Underway final
    {
        explicit Underway (MarkedCallback& c)
            : owner (c)
        {
            owner.callsUnderway.fetch_add (1, std::memory_order_relaxed);
        }

        ~Underway()
        {
            owner.lastDelivery.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
            owner.callsUnderway.fetch_sub (1, std::memory_order_release);
        }

        MarkedCallback& owner;
    } underway (*this);

    if (const auto marker = markers.numberOf (message); marker != 0)
    {
        lastMarker.store (marker, std::memory_order_release);
        return;
    }

    callback.handleIncomingMidiMessage (source, message);
}

ControllerConnection::ControllerConnection (juce::MidiInputCallback& callback, Watching watchingToUse)
    : markedCallback (callback)
    , midiSide (std::make_unique<MidiSide> (markedCallback, ControllerWatch::findController (inputList.list())))
    , watching (watchingToUse)
{
}

ControllerConnection::~ControllerConnection()
{
    stop();
}

void ControllerConnection::start()
{
    openSilentInput();

    // Registers for the controller if it is already there. The watch state stays
    // empty, so the watch's first pass finds it and records it; the wiring
    // keeps this registration rather than making it again.
    midiSide->wiring.addCallbackIfOpen (ControllerWatch::findController (inputList.list()));

    if (watching == Watching::pollAndNotifications)
        notifications = std::make_unique<DeviceNotifications> ([this] { wakeUp.signal(); });

    try
    {
        watchThread = std::make_unique<std::thread> ([this] {
            juce::Thread::setCurrentThreadName (watchThreadName);
            watchForController();
        });
    }
    catch (...)
    {
        // No connection results; the start-up registration must not outlive it.
        stop();
        throw;
    }
}

void ControllerConnection::remakeMidiSideIfTheSequencerCame()
{
    // A wired input shows that JUCE's client has the sequencer (and a remake
    // now would drop its registration).
    if (watchState.wiredId.isNotEmpty())
        midiSideHasSequencer = true;

    if (midiSideHasSequencer || inputList.silentInputIdentifier().isEmpty())
        return;

    // JUCE's ALSA client opens the sequencer only when it is made, and it is
    // made anew only once nothing holds it. From JUCE 8 on, a device manager
    // holds it from the moment the device manager is made (through its
    // device-list connection), so one made while there was no sequencer would
    // never open an input. So the MIDI side is made anew, on the message
    // thread, where JUCE makes and drops those connections. Nothing of it is
    // in use: without a sequencer no input was listed, so nothing was enabled
    // or wired, and the watch waits here. The silent input is opened after
    // this, on the new client.
    auto done = std::make_shared<juce::WaitableEvent>();
    auto& callback = markedCallback;

    juce::MessageManager::callAsync ([this, &callback, done, isAlive = alive] {
        if (*isAlive)
        {
            midiSide.reset();
            midiSide = std::make_unique<MidiSide> (callback, juce::String());
        }

        done->signal();
    });

    // stop() waits for this thread on the message thread: it is not waited
    // for beyond that.
    while (! done->wait (20))
        if (stopRequested)
            return;

    midiSideHasSequencer = true;
}

void ControllerConnection::openSilentInput()
{
    if (silentInput != nullptr)
        return;

    const auto identifier = inputList.silentInputIdentifier();

    if (identifier.isNotEmpty() && (silentInput = juce::MidiInput::openDevice (identifier, &silence)) != nullptr)
        silentInput->start();
}

bool ControllerConnection::hasDeviceNotifications() const
{
    return notifications != nullptr && notifications->isListening();
}

void ControllerConnection::watchForController()
{
    while (! stopRequested)
    {
        // A sequencer that was missing at start may be there now.
        remakeMidiSideIfTheSequencerCame();
        openSilentInput();

        if (notifications != nullptr)
            notifications->listenIfNotYet();

        // Taken before the list is read: what the system reports after this
        // is left for the next pass, which it wakes.
        auto systemSaidItWent = false;

        if (notifications != nullptr)
            for (const auto& removal : notifications->takeRemovals())
                systemSaidItWent = systemSaidItWent || removal.covers (watchState.wiredId);

        const auto gone = ControllerWatch::lookAtWiredInput (watchState, systemSaidItWent, inputList);

        if (gone == ControllerWatch::Gone::unheardTwice)
            ++deafInputReopens;

        auto inputs = inputList.list();

        // The system reports an input gone as soon as it goes, while the
        // device manager's MIDI thread may still be handing over the last
        // messages it sent: closing the input now would drop them.
        if (ControllerWatch::mustUnwire (inputs, watchState.wiredId, gone != ControllerWatch::Gone::no))
        {
            waitForLastDeliveries();
            inputs = inputList.list();
        }

        watchState = ControllerWatch::runPass (inputs, watchState, gone, midiSide->wiring, inputList);

        ++watchPasses;
        wakeUp.wait (500);
    }
}

void ControllerConnection::waitForLastDeliveries()
{
    // The sequencer hands the tool's port its events in the order they came:
    // once a marker sent to that port now has reached the callback, so has
    // everything the input sent before it went, however late the MIDI thread
    // runs. A marker is dropped where the port's queue is full, so it is sent
    // again until one arrives; the limit only guards against a MIDI thread
    // that never runs again.
    constexpr juce::uint32 resendAfter = 250, longestWait = 3000;
    const auto start = juce::Time::getMillisecondCounter();

    while (! stopRequested && juce::Time::getMillisecondCounter() - start < longestWait)
    {
        const auto marker = ++markersSent;

        // Where no marker can be sent (no port of ours is known to read the
        // input, or the system has no sequencer), only the time can tell.
        if (! inputList.sendMarker (watchState.wiredId, markedCallback.markers.bytesOf (marker)))
        {
            ++drainsWithoutMarker;
            return waitUntilDeliveriesStop();
        }

        const auto sentAt = juce::Time::getMillisecondCounter();

        while (! stopRequested && juce::Time::getMillisecondCounter() - sentAt < resendAfter)
        {
            // The marker just sent and no other: only it comes behind
            // everything the input handed over before it went.
            if (markedCallback.lastMarker.load (std::memory_order_acquire) == marker)
                return;

            juce::Thread::sleep (1);
        }
    }

    if (! stopRequested)
        ++drainsWithoutMarker;
}

void ControllerConnection::waitUntilDeliveriesStop()
{
    // Long enough for the device manager's MIDI thread to have read what the
    // controller sent before it went (under load that thread may not have
    // run yet), then until no message has come for a while; not for ever: a
    // controller that went sends nothing new. A call into the callback under
    // way holds the wait up to the limit a marker has: the MIDI thread may be
    // held up in it, with the input's last messages queued behind it.
    constexpr juce::uint32 shortestWait = 100, quiet = 20, longestWait = 300, longestCall = 3000;
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        const auto underway = markedCallback.callsUnderway.load (std::memory_order_acquire) > 0;
        const auto now = juce::Time::getMillisecondCounter();
        const auto waited = now - start;
        const auto sinceLastMessage = now - markedCallback.lastDelivery.load (std::memory_order_relaxed);

        if (stopRequested || waited >= longestCall)
            return;

        if (! underway && (waited >= longestWait || (waited >= shortestWait && sinceLastMessage >= quiet)))
            return;

        juce::Thread::sleep (2);
    }
}

void ControllerConnection::stop()
{
    // The watch uses the device manager and the wiring, so it ends first;
    // then the notifications, which it reads.
    *alive = false;
    stopRequested = true;
    wakeUp.signal();

    if (watchThread != nullptr && watchThread->joinable())
        watchThread->join();

    notifications.reset();

    // Removing a registration waits for a call into the callback in progress
    // to return; no new one starts after it.
    midiSide->wiring.removeAllCallbacks();

    // JUCE's device manager frees the handler that its open inputs deliver to
    // before it closes them, so an input still open when it goes can deliver
    // into freed memory on the MIDI thread (a flood makes that likely). Every
    // input that the set-up or the watch may have opened is closed here,
    // while the device manager is whole.
    auto identifiers = midiSide->setup.getEnabledInputIds();

    for (const auto& input : juce::MidiInput::getAvailableDevices())
        identifiers.addIfNotAlreadyThere (input.identifier);

    identifiers.addIfNotAlreadyThere (watchState.wiredId);
    midiSide->wiring.closeInputs (identifiers);
    silentInput.reset();
}
