#include "UpdateQueue.h"

UpdateQueue::~UpdateQueue()
{
    cancelPendingUpdate();
}

void UpdateQueue::post (PostedUpdate update)
{
    {
        const juce::ScopedLock sl (lock);
        pending.push_back (std::move (update));
    }

    triggerAsyncUpdate();
}

void UpdateQueue::handleAsyncUpdate()
{
    {
        const juce::ScopedLock sl (lock);
        std::swap (pending, applying);
    }

    for (const auto& update : applying)
        update.apply();

    applying.clear();
}
