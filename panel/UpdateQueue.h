#pragma once

#include "PostedUpdate.h"

#include <cstdint>
#include <vector>

/** The panel's first-in-first-out list of posted updates.

    Any thread appends under a short lock and triggers one coalesced
    asynchronous callback; on the message thread that callback swaps the
    whole list out under the same lock and applies it without the lock, in
    the order of posting. So the lock is only ever held for an append or a
    swap, never while a control changes, and a flood of posts costs one entry
    of the message loop, not one each. A backlog is applied in slices of a
    few milliseconds, each followed by the rest of the message loop's work,
    so that the window keeps painting under a flood. Updates still queued
    when the queue is destroyed never run.
*/
class UpdateQueue final : private juce::AsyncUpdater
{
public:
    UpdateQueue() = default;
    ~UpdateQueue() override;

    /** Appends an update; it runs after every update posted before it. Any thread. */
    void post (PostedUpdate update);

    /** Drops every update posted before this call that has not run yet; what
        is posted later runs as usual. Message thread. */
    void discardPending();

    /** How many updates have run since the queue was made; it grows while a
        flood is being applied and stands still otherwise. Message thread. */
    std::uint64_t getAppliedCount() const noexcept { return appliedCount; }

private:
    static constexpr double sliceMilliseconds = 4.0;

    // While updates keep coming, both lists keep the room they have grown
    // to, so that a flood does not grow them again after every swap; once
    // everything has been applied, room beyond this is given back.
    static constexpr size_t keptCapacity = 4096;

    // Message thread: applies what is ready, up to a slice's worth.
    void handleAsyncUpdate() override;

    // Message thread, with nothing left to apply: gives back the room a flood made.
    void releaseRoomOfAFlood();

    juce::CriticalSection postedLock;
    std::vector<PostedUpdate> posted; // guarded by postedLock

    std::vector<PostedUpdate> applying; // message thread only
    size_t nextToApply = 0; // message thread only
    std::uint64_t appliedCount = 0; // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateQueue)
};
