#include "UpdateQueue.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#if JUCE_LINUX
    #include <sys/eventfd.h>
    #include <unistd.h>
#endif

// One handed-over update. A text that fits travels in the slot itself, so
// that neither the ring keeps memory the poster allocated nor the message
// thread frees it: the allocator's lock on the poster's memory is then never
// one the message thread takes.
struct UpdateQueue::Slot final
{
    PostedUpdate update; // its text is empty where the text is inline
    char inlineText[inlineTextBytes] {}; // UTF-8 ending in a zero, or empty
};

// One single-writer ring of updates, and the ring its writer moved on to
// once this one was full.
struct UpdateQueue::Ring final
{
    juce::AbstractFifo fifo { ringCapacity };
    std::vector<Slot> slots = std::vector<Slot> ((size_t) ringCapacity);

    // Set once by the writer, after its last write here; it never writes
    // here again.
    std::atomic<Ring*> next { nullptr };
};

UpdateQueue::UpdateQueue()
    : postingRing (new Ring()), takingRing (postingRing), spareRing (new Ring())
{
#if JUCE_LINUX
    // Another thread wakes the message thread through an eventfd that JUCE's
    // run loop polls: the write takes no lock, where JUCE's own post takes
    // its message queue's lock, which the message thread holds for every
    // message it takes out. JUCE may call this back in a round of callbacks
    // it gathered before the queue went, hence the flag.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        wakeFd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);

    if (wakeFd >= 0)
        juce::LinuxEventLoop::registerFdCallback (wakeFd, [this, queueAlive = alive] (int fd) {
            if (! *queueAlive)
                return;

            eventfd_t wakes = 0;
            eventfd_read (fd, &wakes);
            handleAsyncUpdate();
        });
#endif
}

UpdateQueue::~UpdateQueue()
{
    cancelPendingUpdate();
    *alive = false;

#if JUCE_LINUX
    if (wakeFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (wakeFd);
        close (wakeFd);
    }
#endif

    // No poster is left by now: the panel's MIDI input has gone first.
    for (auto* ring = takingRing; ring != nullptr;)
        delete std::exchange (ring, ring->next.load());

    delete spareRing.load();

    for (auto* ring : retiredRings)
        delete ring;
}

void UpdateQueue::post (PostedUpdate update)
{
    // The message thread applies the list itself: its own update goes behind
    // everything handed over so far, and ahead of what is handed over next.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        takeHandedOver (std::numeric_limits<size_t>::max());
        applying.push_back (std::move (update));
        callbackDue = true;
        triggerAsyncUpdate();
        return;
    }

    handOver (std::move (update));

    // Only the post that finds the queue idle wakes the message thread, and
    // a flood makes few.
    if (! callbackDue.exchange (true))
        wakeMessageThread();
}

void UpdateQueue::wakeMessageThread()
{
#if JUCE_LINUX
    if (wakeFd >= 0)
    {
        eventfd_write (wakeFd, 1);
        return;
    }
#endif

    // Through JUCE's own message queue, whose lock the message thread takes too.
    triggerAsyncUpdate();
}

void UpdateQueue::handOver (PostedUpdate update)
{
    // Posters other than the message thread take turns; in the app there is
    // one, the MIDI thread, which so never waits.
    while (posterInside.exchange (true, std::memory_order_acquire))
        std::this_thread::yield();

    if (postingRing->fifo.getFreeSpace() == 0)
    {
        auto* ring = spareRing.exchange (nullptr, std::memory_order_acquire);

        if (ring == nullptr)
            ring = new Ring();

        postingRing->next.store (ring, std::memory_order_release);
        postingRing = ring;
    }

    {
        const auto scope = postingRing->fifo.write (1);
        auto& slot = postingRing->slots[(size_t) scope.startIndex1];
        const auto textBytes = update.text.getNumBytesAsUTF8();

        if (textBytes < sizeof (slot.inlineText))
        {
            std::memcpy (slot.inlineText, update.text.toRawUTF8(), textBytes + 1);
            update.text = {}; // freed here, by the thread that allocated it
        }
        else
        {
            slot.inlineText[0] = 0;
        }

        slot.update = std::move (update);
    }

    posterInside.store (false, std::memory_order_release);
}

void UpdateQueue::takeHandedOver (size_t most)
{
    while (most > 0)
    {
        auto& fifo = takingRing->fifo;

        if (const auto ready = (size_t) fifo.getNumReady(); ready > 0)
        {
            const auto count = std::min (ready, most);
            const auto scope = fifo.read ((int) count);
            scope.forEach ([this] (int index) { applying.push_back (takeOut (takingRing->slots[(size_t) index])); });
            most -= count;
            continue;
        }

        auto* next = takingRing->next.load (std::memory_order_acquire);

        if (next == nullptr)
            return;

        // Everything the writer put here came before it moved on, so what is
        // still unread shows now.
        if (fifo.getNumReady() > 0)
            continue;

        retire (std::exchange (takingRing, next));
    }
}

PostedUpdate UpdateQueue::takeOut (Slot& slot)
{
    // Moved out: a text too long to be inline is not kept in the ring until
    // the ring comes round to its slot again.
    auto update = std::move (slot.update);

    if (slot.inlineText[0] != 0)
        update.text = juce::String::fromUTF8 (slot.inlineText);

    return update;
}

void UpdateQueue::retire (Ring* ring)
{
    // Kept for the posters to use again until the queue is idle, so that a
    // flood does not allocate a ring for every ring's worth of updates.
    ring->fifo.reset();
    ring->next.store (nullptr, std::memory_order_relaxed);
    retiredRings.push_back (ring);
}

void UpdateQueue::keepASpareRing()
{
    // Only this thread puts a ring there, so one found missing stays missing
    // until it does.
    if (spareRing.load (std::memory_order_relaxed) != nullptr)
        return;

    Ring* ring = nullptr;

    if (retiredRings.empty())
    {
        ring = new Ring();
    }
    else
    {
        ring = retiredRings.back();
        retiredRings.pop_back();
    }

    spareRing.store (ring, std::memory_order_release);
}

void UpdateQueue::handleAsyncUpdate()
{
    const auto sliceEnd = juce::Time::getMillisecondCounterHiRes() + sliceMilliseconds;
    keepASpareRing();

    for (int applied = 1;; ++applied)
    {
        if (nextToApply == applying.size())
        {
            applying.clear();
            nextToApply = 0;
            takeHandedOver (takenAtOnce);

            if (applying.empty())
            {
                // Idle from here: a poster that comes after this sees it and
                // triggers; what came before it is looked for once more.
                callbackDue = false;
                takeHandedOver (takenAtOnce);

                if (applying.empty())
                {
                    releaseRoomOfAFlood();
                    break;
                }

                callbackDue = true;
            }
        }

        // Taken out first: an update that makes the message thread post
        // adds to the list under it.
        const auto update = std::move (applying[nextToApply++]);
        update.apply();
        ++appliedCount;

        // Once the loop is to end, the window shows what it shows now.
        if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
            if (messageManager->hasStopMessageBeenSent())
                break;

        // The rest of a backlog waits behind what the loop has to do
        // meanwhile, painting above all.
        if (applied % 64 == 0 && juce::Time::getMillisecondCounterHiRes() > sliceEnd)
        {
            triggerAsyncUpdate();
            break;
        }
    }
}

void UpdateQueue::discardPending()
{
    // What was handed over before this call has been written to its end:
    // it is taken and dropped with the rest.
    takeHandedOver (std::numeric_limits<size_t>::max());
    applying.clear();
    nextToApply = 0;
}

void UpdateQueue::releaseRoomOfAFlood()
{
    if (applying.capacity() > keptCapacity)
        std::vector<PostedUpdate>().swap (applying);

    for (auto* ring : retiredRings)
        delete ring;

    retiredRings.clear();
}
