#include "UpdateQueue.h"

#include <algorithm>

UpdateQueue::UpdateQueue()
    : fillingSegment (new Segment()), readingSegment (fillingSegment.load())
{
    drainedSegments.reserve (16);
}

UpdateQueue::~UpdateQueue()
{
    cancelPendingUpdate();

    // No poster is left: what was never applied is dropped, and every segment freed.
    for (auto* segment = readingSegment; segment != nullptr; readingSlot = 0)
    {
        for (auto i = readingSlot; i < slotsPerSegment; ++i)
            if (segment->slots[i].filled.load())
                segment->slots[i].update().~PostedUpdate();

        delete std::exchange (segment, segment->next.load());
    }

    for (auto* segment : drainedSegments)
        delete segment;

    delete spareSegment.load();
}

void UpdateQueue::post (PostedUpdate update)
{
    // Counted in, so the message thread knows when no poster can still hold
    // a segment it has drained.
    postersInside.fetch_add (1);
    auto* segment = fillingSegment.load();

    for (;;)
    {
        const auto index = segment->taken.fetch_add (1);

        if (index < slotsPerSegment)
        {
            auto& slot = segment->slots[index];
            new (slot.storage) PostedUpdate (std::move (update));
            slot.filled.store (true, std::memory_order_release);
            break;
        }

        segment = segmentAfter (segment);
    }

    postersInside.fetch_sub (1);
    triggerAsyncUpdate();
}

UpdateQueue::Segment* UpdateQueue::segmentAfter (Segment* full)
{
    auto* next = full->next.load();

    if (next == nullptr)
    {
        auto* fresh = spareSegment.exchange (nullptr);

        if (fresh == nullptr)
            fresh = new Segment();

        if (full->next.compare_exchange_strong (next, fresh))
        {
            next = fresh;
        }
        else
        {
            // Another poster linked one first; this one was never used.
            Segment* noSpare = nullptr;

            if (! spareSegment.compare_exchange_strong (noSpare, fresh))
                delete fresh;
        }
    }

    // Whoever gets here first moves the posters on.
    fillingSegment.compare_exchange_strong (full, next);
    return next;
}

void UpdateQueue::handleAsyncUpdate()
{
    const auto sliceEnd = juce::Time::getMillisecondCounterHiRes() + sliceMilliseconds;

    for (int applied = 1;; ++applied)
    {
        // Not posted yet, or still being filled: its poster triggers another run.
        auto* slot = nextFilledSlot();

        if (slot == nullptr)
            break;

        slot->update().apply();
        release (*slot);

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

    recycleDrainedSegments();
}

void UpdateQueue::discardPending()
{
    // Only as far as the posters had got when called, so that a poster that
    // keeps posting cannot keep this going.
    auto* lastSegment = fillingSegment.load();
    const auto lastSlot = juce::jmin (lastSegment->taken.load(), slotsPerSegment);

    while (readingSegment != lastSegment || readingSlot < lastSlot)
    {
        auto* slot = nextFilledSlot();

        if (slot == nullptr)
            break;

        release (*slot);
    }

    recycleDrainedSegments();
}

UpdateQueue::Slot* UpdateQueue::nextFilledSlot()
{
    if (readingSlot == slotsPerSegment)
    {
        auto* next = readingSegment->next.load();

        if (next == nullptr)
            return nullptr;

        drainedSegments.push_back (std::exchange (readingSegment, next));
        readingSlot = 0;
    }

    auto& slot = readingSegment->slots[readingSlot];
    return slot.filled.load (std::memory_order_acquire) ? &slot : nullptr;
}

void UpdateQueue::release (Slot& slot)
{
    slot.update().~PostedUpdate();
    slot.filled.store (false, std::memory_order_relaxed);
    ++readingSlot;
}

void UpdateQueue::recycleDrainedSegments()
{
    if (drainedSegments.empty())
        return;

    // A poster may still be in a drained segment if posters are still sent
    // there, or if one that came in earlier has not left; one that comes in
    // after both checks finds the posters moved on.
    const auto* filling = fillingSegment.load();

    if (std::find (drainedSegments.begin(), drainedSegments.end(), filling) != drainedSegments.end() || postersInside.load() != 0)
        return;

    for (auto* segment : drainedSegments)
    {
        segment->taken.store (0);
        segment->next.store (nullptr);
        Segment* noSpare = nullptr;

        if (! spareSegment.compare_exchange_strong (noSpare, segment))
            delete segment;
    }

    drainedSegments.clear();
}
