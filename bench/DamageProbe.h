#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

/** An X client of the benchmark's own on the same display, watching one
    window through the DAMAGE extension: each time the X server reports that
    the window's pixels changed, it reads the pixels at some points of the
    window back with XGetImage and keeps them with the time the report came.
    It runs a thread of its own, with a connection of its own. */
class DamageProbe final
{
public:
    using Clock = std::chrono::steady_clock;

    /** What the server held after one report of damage. */
    struct Frame
    {
        Clock::time_point reported; // when the report reached the probe
        std::vector<juce::uint32> pixels; // 0xRRGGBB at each point, in the order given
    };

    /** Connects to the display in DISPLAY; problem() says why if it cannot. Any thread. */
    DamageProbe();

    /** Stops watching and disconnects. Any thread. */
    ~DamageProbe();

    /** Empty if connected and the server has the DAMAGE extension, else why not. Any thread. */
    juce::String problem() const { return whyNot; }

    /** Watches this X window (a peer's native handle) from now on, reading
        these points (window coordinates) at each report. Any thread. */
    void start (unsigned long window, std::vector<juce::Point<int>> points);

    /** Stops watching; returns every frame since start(). Any thread. */
    std::vector<Frame> stop();

    /** Reports since start() whose pixels could not be read back. Any thread, after stop(). */
    int unreadableReports() const { return unreadable; }

private:
    void watch (unsigned long window);

    void* display = nullptr; // Display*
    int damageEventBase = 0;
    juce::String whyNot;
    std::vector<juce::Point<int>> points;
    juce::Rectangle<int> area; // the points' bounding box, read in one request
    std::vector<Frame> frames; // the watching thread's until stop() has joined it
    int unreadable = 0; // the watching thread's until stop() has joined it
    std::atomic<bool> watching { false };
    std::thread watcher;

    JUCE_DECLARE_NON_COPYABLE (DamageProbe)
};
