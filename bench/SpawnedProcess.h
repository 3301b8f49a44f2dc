#pragma once

#include "ChildProcess.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <sys/types.h>

/** A program the benchmark starts and watches from outside, through /proc
    and its exit: the real app (with extra environment variables such as
    LD_PRELOAD, and no arguments), the virtual controller, aseqdump. */
class SpawnedProcess final
{
public:
    /** Starts the command (found on PATH if it has no slash) with the
        benchmark's environment plus these NAME=VALUE entries, which take the
        place of any inherited entry of the same name. Its standard
        output goes to the given file, or with its errors to /dev/null. One
        that cannot be started counts as ended. */
    SpawnedProcess (const juce::StringArray& command,
                    const juce::StringArray& extraEnvironment = {},
                    const juce::String& outputFile = {});

    /** Kills the process if it still runs, and reaps it. */
    ~SpawnedProcess();

    /** True if the process was started and has not ended. */
    bool isRunning();

    /** Waits for the process to end; false if it still runs after the limit. */
    bool waitForExit (int limitMilliseconds);

    /** Asks the process to end (SIGTERM) and waits for it. */
    void terminate();

    /** When the process was started (just before the spawn), on the steady clock. */
    std::chrono::steady_clock::time_point startTime() const { return started; }

    /** CPU time used so far by all of the process's threads (user and system,
        from /proc/PID/stat), in seconds. */
    double cpuSeconds() const;

    /** CPU time used so far by the process's threads that are alive now
        (from each thread's /proc schedstat, to the nanosecond rather than in
        clock ticks), in seconds. For comparing processes whose threads live
        as long as they do. */
    double threadRunSeconds() const;

    /** The same for some of its threads only: the first (a JUCE app's message
        thread) and JUCE's timer thread, which every JUCE window has, or,
        with framework false, every other thread (the app's own). */
    double threadRunSeconds (bool framework) const;

    /** The process's resident memory now (VmRSS), in megabytes. */
    double residentMegabytes() const;

private:
    std::unique_ptr<ChildProcess> child; // null where it could not be started
    pid_t pid = -1;
    std::chrono::steady_clock::time_point started;

    JUCE_DECLARE_NON_COPYABLE (SpawnedProcess)
};
