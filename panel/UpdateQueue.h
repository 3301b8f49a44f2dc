#pragma once

#include "PostedUpdate.h"

#include <deque>

/** The panel's first-in-first-out list of posted updates.

    Any thread appends under a short lock; one coalesced asynchronous callback
    then applies everything queued, in the order it was posted, on the message
    thread. However many updates arrive before that callback runs, they cost one
    message-loop entry, and a poster never waits for the user interface.
    Updates still queued when the queue is destroyed never run.
*/
class UpdateQueue final : private juce::AsyncUpdater
{
public:
    UpdateQueue() = default;
    ~UpdateQueue() override;

    /** Appends an update; it runs after every update posted before it. Any thread. */
    void post (PostedUpdate update);

private:
    // Message thread: takes everything queued so far and applies it in order.
    void handleAsyncUpdate() override;

    juce::CriticalSection lock;
    // A deque grows without moving what it holds, so an append never copies a
    // backlog that built up while the message thread was busy.
    std::deque<PostedUpdate> pending; // guarded by lock
    std::deque<PostedUpdate> applying; // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateQueue)
};
