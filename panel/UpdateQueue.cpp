#include "UpdateQueue.h"

UpdateQueue::~UpdateQueue()
{
    cancelPendingUpdate();
}

void UpdateQueue::post (PostedUpdate update)
{
    {
        const juce::ScopedLock lock (postedLock);
        posted.push_back (std::move (update));
    }

    triggerAsyncUpdate();
}

void UpdateQueue::handleAsyncUpdate()
{
    const auto sliceEnd = juce::Time::getMillisecondCounterHiRes() + sliceMilliseconds;

    for (int applied = 1;; ++applied)
    {
        if (nextToApply == applying.size())
        {
            applying.clear();
            nextToApply = 0;

            // Swapped, so that posters append to the emptied list, whose room
            // is kept, while this one is applied without the lock.
            {
                const juce::ScopedLock lock (postedLock);
                std::swap (posted, applying);
            }

            if (applying.empty())
            {
                releaseRoomOfAFlood();
                break;
            }
        }

        applying[nextToApply++].apply();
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
    applying.clear();
    nextToApply = 0;
    std::vector<PostedUpdate> dropped;

    {
        const juce::ScopedLock lock (postedLock);
        std::swap (posted, dropped);
    }

    // The dropped updates are destroyed here, outside the lock.
}

void UpdateQueue::releaseRoomOfAFlood()
{
    if (applying.capacity() > keptCapacity)
        std::vector<PostedUpdate>().swap (applying);

    std::vector<PostedUpdate> room;

    {
        const juce::ScopedLock lock (postedLock);

        if (posted.empty() && posted.capacity() > keptCapacity)
            std::swap (posted, room);
    }

    // Freed here, outside the lock.
}
