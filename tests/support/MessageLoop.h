#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Running the real message loop from a test, the fuzz target or the
// benchmark, each on the thread that is the message thread. Header only, so
// that the fuzz target and the benchmark need nothing but the tool's libraries.

// The message loop's own step (JUCE's, for every platform), which JUCE does
// not make public: dispatches the next waiting event, waiting for one, or
// returns false at once if none waits and that is asked. Configure checks
// that the JUCE found still has it (VARNELO_JUCE_INTERNALS,
// cmake/JuceModules.cmake); 8 moved it into juce::detail. Everything else
// reaches it through dispatchNextMessage below.
namespace juce
{
#if JUCE_MAJOR_VERSION >= 8
namespace detail
{
#endif
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
#if JUCE_MAJOR_VERSION >= 8
} // namespace detail
#endif
} // namespace juce

/** Dispatches the next waiting event, waiting for one unless
    returnIfNoPendingMessages; false if none was waiting and that was asked.
    Message thread. */
inline bool dispatchNextMessage (bool returnIfNoPendingMessages)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::detail::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
#else
    return juce::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
#endif
}

/** Runs the real message loop for a while: each waiting event is dispatched,
    and the loop naps for a millisecond whenever none waits. Message thread. */
inline void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    do
    {
        if (! dispatchNextMessage (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

/** Runs the real message loop until the condition holds; false if it still
    does not after the time limit, which only guards against a hang. Message thread. */
inline bool runMessageLoopUntil (const std::function<bool()>& condition, int limitMilliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        runMessageLoopFor (5);
    }

    return true;
}

/** Runs the message loop the way the app's own loop runs, asleep until the
    next event (a nap between polls would add to every latency measured),
    until the condition holds; a timer wakes it now and then to look. No time
    limit. Message thread. */
inline void sleepInMessageLoopUntil (const std::function<bool()>& condition)
{
    struct Wake final : juce::Timer
    {
        void timerCallback() override {}
    } wake;

    wake.startTimer (5);

    while (! condition())
        dispatchNextMessage (false);
}

/** Runs the message loop until everything posted to it before this call has
    run: a message posted now comes after all of them, and what else the run
    loop already has to do (a panel's update queue woken through a descriptor
    of its own, which is no message) is done once that message has run.
    Message thread. */
inline void runMessageLoopUntilPostedHaveRun()
{
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });

    while (! done)
        if (! dispatchNextMessage (true))
            juce::Thread::sleep (1);

    while (dispatchNextMessage (true))
    {
    }
}
