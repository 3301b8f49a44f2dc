#pragma once

#include "PostedUpdate.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The panel's first-in-first-out list of posted updates.

    A thread other than the message thread (the MIDI thread above all) hands
    its updates over through a ring of juce::AbstractFifo, a single-writer
    ring that the message thread reads without a lock, and wakes the message
    thread once if no callback is due (on Linux through an eventfd that
    JUCE's run loop polls, elsewhere with a coalesced asynchronous callback);
    the message thread never takes anything of the queue's that a poster
    waits for. Posting threads other than the message thread go one at a
    time among themselves. A full ring is not waited on: the poster moves on
    to a new ring linked behind it, which the message thread reaches once it
    has read the full one.

    The message thread takes what has been handed over into its own list and
    applies that list in order. An update it posts itself goes straight onto
    the end of that list, behind everything handed over before it. A backlog
    is applied in slices of a few milliseconds, each followed by the rest of
    the message loop's work, so that the window keeps painting under a
    flood. Updates still queued when the queue is destroyed never run.

    Why it is built so (the first four measured against the design before
    them, in the commits that made the change; the benchmark's frames during
    a flood hold the slices):
    - No lock between the MIDI thread and the message thread: with two lists
      swapped under a short lock, the MIDI callback slept whenever the
      message thread held the lock for its swap. The ring is written by its
      poster alone and read by the message thread alone.
    - A full ring is not waited on: a poster that waits for the message
      thread is a MIDI callback that sleeps; a flood goes into further rings.
    - A text travels inside its slot, and each side frees only what it
      allocated: texts the MIDI thread allocated and the message thread
      freed made the MIDI thread wait on its own heap arena's lock, and a
      ring that kept its texts until it came round again grew the heap by
      some 1,370 bytes a re-plug.
    - On Linux the wake-up is an eventfd that JUCE's run loop polls: JUCE's
      own post takes its message queue's lock, which the message thread
      holds for every message it takes out.
    - Slices of a few milliseconds: a backlog applied in one go would keep
      the window from painting under a flood.
    - A take that runs until the queue looks empty is kept, though a thread
      that posts faster than the message thread applies holds it there: a
      take bounded to what was handed over before it made the restart
      during a flood slower under ThreadSanitizer, for a reason not found.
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

    /** How many updates have run since the queue was made; it grows while a
        flood is being applied and stands still otherwise. Message thread. */
    std::uint64_t getAppliedCount() const noexcept { return appliedCount; }

private:
    static constexpr double sliceMilliseconds = 4.0;

    // The updates one ring holds. A flood's backlog beyond it goes into
    // further rings, given back as they are read.
    static constexpr int ringCapacity = 16384;

    // The bytes of a text that travels in its ring slot, its ending zero
    // included: every text the MIDI callback posts fits.
    static constexpr size_t inlineTextBytes = 32;

    // Updates taken out of the rings in one go while applying a backlog.
    static constexpr size_t takenAtOnce = 4096;

    // Once everything has been applied, room of the message thread's list
    // beyond this is given back.
    static constexpr size_t keptCapacity = 4096;

    struct Slot;
    struct Ring;

    // Another thread's poster: writes the update into the ring, or into a
    // new one behind it when it is full.
    void handOver (PostedUpdate update);

    // Message thread: moves up to this many handed-over updates, oldest
    // first, onto the end of the list being applied.
    void takeHandedOver (size_t most);

    // Message thread: a handed-over update moved out of its slot, for the list being applied.
    static PostedUpdate takeOut (Slot& slot);

    // Message thread: a ring read to its end and left behind by the posters
    // is kept for them to use again, until the queue is idle.
    void retire (Ring* ring);

    // Message thread: makes sure a poster that fills its ring finds another
    // ready, allocated here, so that it seldom allocates one itself.
    void keepASpareRing();

    // Another thread: makes the message thread apply what is ready.
    void wakeMessageThread();

    // Message thread: applies what is ready, up to a slice's worth.
    void handleAsyncUpdate() override;

    // Message thread, with nothing left to apply: gives back the room a flood made.
    void releaseRoomOfAFlood();

    std::atomic<bool> posterInside { false }; // a poster other than the message thread is writing
    Ring* postingRing; // the ring being written; only the poster inside uses it
    Ring* takingRing; // the oldest ring not read to its end; message thread only
    std::atomic<Ring*> spareRing; // a ring ready for a poster whose ring is full
    std::atomic<bool> callbackDue { false }; // a callback is pending, or running and will look at the rings again
    int wakeFd = -1; // Linux: the eventfd another thread wakes the message thread through
    std::shared_ptr<bool> alive = std::make_shared<bool> (true); // false once the queue is going; message thread only

    std::vector<Ring*> retiredRings; // read and left behind; message thread only
    std::vector<PostedUpdate> applying; // message thread only
    size_t nextToApply = 0; // message thread only
    std::uint64_t appliedCount = 0; // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateQueue)
};
