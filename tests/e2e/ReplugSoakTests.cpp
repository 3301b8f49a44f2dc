// The controller plugged in and out again and again: the watch must wire and
// unwire it every time, every message sent while it is wired must arrive
// exactly once, and the tool must not grow in memory or descriptors.
#include "ControllerProbe.h"
#include "PanelState.h"
#include "VirtualControllerProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <dirent.h>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <unistd.h>
#include <vector>

// Under AddressSanitizer and ThreadSanitizer the allocator holds freed memory
// back, so resident memory grows by design; their count of memory in use
// stands in for it.
#if defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define VARNELO_SANITIZER_ALLOCATOR 1
    #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define VARNELO_SANITIZER_ALLOCATOR 1
#endif
#if VARNELO_SANITIZER_ALLOCATOR
// The sanitizer runtime's count of memory in use; declared here, since GCC
// ships no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
// Cycles for the soak; VARNELO_SOAK_CYCLES sets another number.
int soakCycles()
{
    return juce::SystemStats::getEnvironmentVariable ("VARNELO_SOAK_CYCLES", "100").getIntValue();
}

// The most the heap in use may grow by a re-plug, on average over the
// cycles after the warm-up. A debug build measured 12 bytes a cycle (1 kB
// over 94 cycles); a leak of a kilobyte a cycle fails by four times over.
constexpr double maximumHeapGrowthPerCycle = 256.0;

struct Usage
{
    long long residentBytes = 0;
    long long heapBytes = 0; // in use, as the allocator counts it
    int descriptors = 0;
};

Usage usageNow()
{
    Usage usage;
    std::ifstream statm ("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    usage.residentBytes = resident * sysconf (_SC_PAGESIZE);

    if (auto* dir = opendir ("/proc/self/fd"))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ++usage.descriptors;

        closedir (dir);
        --usage.descriptors; // the listing's own
    }

#if VARNELO_SANITIZER_ALLOCATOR
    usage.heapBytes = (long long) __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    usage.heapBytes = (long long) (info.uordblks + info.hblkhd);
#endif
    return usage;
}
} // namespace

// Each cycle: plug in, wait until the tool hears the controller, send 20
// messages (19 encoder steps and a note that says when they are in), check
// that each arrived once, unplug, and wait until the tool has let the input
// go. Memory and descriptors are measured with the controller unplugged,
// after a few cycles of warm-up, so one-time allocations do not count.
TEST (Soak, PluggedTwentyMessagesUnpluggedAgainAndAgain)
{
    const auto cycles = soakCycles();
    const auto warmUp = std::min (5, cycles - 1);
    ASSERT_GE (cycles, 2);
    ASSERT_TRUE (std::ifstream ("/proc/asound/seq/clients").good()) << "no /proc/asound/seq/clients to watch the tool's ports in";

    MainComponent panel;
    PanelControls controls (panel);
    VirtualControllerProcess controller ({ "--quiet" });

    std::array<double, 4> expected {}; // what each encoder must show
    long long sent = 0, lost = 0;
    Usage start, end;
    std::vector<long long> heapAfterCycle; // from the end of the warm-up on

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));

        if (cycle > 0)
            controller.send ("plug");

        controller.send ("await");
        ASSERT_TRUE (probeUntilHeard (controller, controls)) << "the controller was not heard after plugging it in";

        // Up while below the middle, down above it: the steps never reach the
        // ends of the range, where one would be dropped.
        const auto encoder = (size_t) cycle % 4;
        const auto step = expected[encoder] < 5.0 ? 1 : -1;
        const auto note = cycle % 52; // no pad: it only changes the label
        std::string lines;

        for (int i = 0; i < 19; ++i)
        {
            lines += "cc " + std::to_string (75 + encoder) + (step > 0 ? " 127\n" : " 0\n");
            expected[encoder] += step * 0.05;
        }

        controller.send (lines + "note " + std::to_string (note) + " 1");
        sent += 20;

        const auto lastText = "Note " + juce::String (note) + ": ON";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return controls.label->getText() == lastText; }))
            << "the last message did not arrive";
        waitForPostedUpdates (panel);

        const auto shown = controls.encoders[encoder]->getValue();
        const auto missing = std::abs (std::round ((expected[encoder] - shown) / 0.05));
        EXPECT_EQ (missing, 0.0) << "encoder " << encoder + 1 << " shows " << shown << ", expected " << expected[encoder];
        lost += (long long) missing;
        expected[encoder] = shown;

        controller.send ("unplug");
        ASSERT_TRUE (runMessageLoopUntil ([] { return ! toolHasControllerPort(); }, 30000)) << "the tool kept the unplugged input";

        if (cycle == warmUp)
            start = usageNow();

        if (cycle >= warmUp)
            heapAfterCycle.push_back (usageNow().heapBytes);

        // The course over the run, so that a step can be told from a slope.
        if (cycle % 25 == 0)
        {
            const auto now = usageNow();
            std::cout << "soak: cycle " << cycle << ": resident " << now.residentBytes / 1024 << " kB, heap in use "
                      << now.heapBytes / 1024 << " kB, descriptors " << now.descriptors << std::endl;
        }
    }

    end = usageNow();
    const auto megabytes = [] (long long bytes) { return juce::String ((double) bytes / (1024.0 * 1024.0), 2) + " MB"; };

    std::cout << "soak: " << cycles << " cycles, " << sent << " messages sent while wired, " << lost << " lost or doubled" << std::endl;
    std::cout << "soak: over the " << cycles - warmUp - 1 << " cycles after " << warmUp + 1 << " of warm-up: resident memory "
              << megabytes (start.residentBytes) << " -> " << megabytes (end.residentBytes)
              << ", descriptors " << start.descriptors << " -> " << end.descriptors;
#if VARNELO_SANITIZER_ALLOCATOR
    std::cout << ", heap in use " << megabytes (start.heapBytes) << " -> " << megabytes (end.heapBytes)
              << " (the sanitizer's allocator holds freed memory back, so resident memory grows by design here)";
#endif
    std::cout << std::endl;

    // The heap in use, cycle by cycle: a leak of a kilobyte a cycle shows as
    // a slope of a kilobyte, where one allocation kept for good after the
    // warm-up counts only once over all the cycles.
    const auto measured = (long long) heapAfterCycle.size() - 1;
    const auto heapGrowthPerCycle = measured > 0 ? (double) (heapAfterCycle.back() - heapAfterCycle.front()) / (double) measured : 0.0;
    std::cout << "soak: heap in use " << heapAfterCycle.front() / 1024 << " kB -> " << heapAfterCycle.back() / 1024 << " kB, "
              << juce::String (heapGrowthPerCycle, 1) << " bytes a cycle over " << measured << " cycles" << std::endl;

    EXPECT_EQ (lost, 0);
    EXPECT_LE (heapGrowthPerCycle, maximumHeapGrowthPerCycle) << "the heap in use grows with every re-plug";
    EXPECT_LE (end.descriptors - start.descriptors, 0);
#if VARNELO_SANITIZER_ALLOCATOR
    EXPECT_LE (end.heapBytes - start.heapBytes, 1024 * 1024);
#else
    EXPECT_LE (end.residentBytes - start.residentBytes, 1024 * 1024);
#endif
}
