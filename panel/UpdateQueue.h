#pragma once

#include "PostedUpdate.h"

#include <atomic>
#include <vector>

/** The panel's first-in-first-out list of posted updates, without a lock.

    Any thread appends: it takes the next slot with one atomic increment and
    fills it, so a poster never waits for another thread, and in particular
    never for the message thread. One coalesced asynchronous callback then
    applies on the message thread what has been posted, in the order the slots
    were taken, which is the order of posting; it stops at a slot still being
    filled, whose poster triggers it again. A backlog is applied in slices of
    a few milliseconds, each followed by the rest of the message loop's work,
    so that the window keeps painting under a flood. Slots come in segments
    that are reused once drained. Updates still queued when the queue is
    destroyed never run.
*/
class UpdateQueue final : private juce::AsyncUpdater
{
public:
    UpdateQueue();
    ~UpdateQueue() override;

    /** Appends an update; it runs after every update posted before it. Any thread. */
    void post (PostedUpdate update);

    /** Drops every update posted before this call that has not run yet; what
        is posted later runs as usual. Message thread. */
    void discardPending();

private:
    static constexpr int slotsPerSegment = 1024;
    static constexpr double sliceMilliseconds = 4.0;

    struct Slot
    {
        std::atomic<bool> filled { false };
        alignas (PostedUpdate) unsigned char storage[sizeof (PostedUpdate)];

        PostedUpdate& update() { return *reinterpret_cast<PostedUpdate*> (storage); }
    };

    struct Segment
    {
        std::atomic<int> taken { 0 }; // slots handed out; may run past the end
        std::atomic<Segment*> next { nullptr };
        Slot slots[slotsPerSegment];
    };

    // Any thread: the segment after a full one, linked in if nobody has yet.
    Segment* segmentAfter (Segment* full);

    // Message thread: applies what is ready, up to a slice's worth.
    void handleAsyncUpdate() override;

    // Message thread: the next slot in posting order if it has been filled,
    // moving on to the next segment at the end of one.
    Slot* nextFilledSlot();

    // Message thread: empties the slot nextFilledSlot() gave and moves past it.
    void release (Slot& slot);

    // Message thread: reuses drained segments once no poster can still be in them.
    void recycleDrainedSegments();

    std::atomic<Segment*> fillingSegment; // where posters take slots
    std::atomic<int> postersInside { 0 };
    std::atomic<Segment*> spareSegment { nullptr };

    Segment* readingSegment; // message thread only
    int readingSlot = 0; // message thread only
    std::vector<Segment*> drainedSegments; // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateQueue)
};
