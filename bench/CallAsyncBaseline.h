#pragma once

#include "ControlTable.h"
#include "ControllerMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <chrono>
#include <vector>

/** The posting the panel replaced, kept for comparison: the same controls,
    the same mapping of the messages, but every update posted with its own
    juce::MessageManager::callAsync. */
class CallAsyncBaseline final
{
public:
    CallAsyncBaseline();

    /** Turns a message into its text and control updates, each posted on its own. Any thread. */
    void handle (const juce::MidiMessage& message);

    /** Posts a last update that presses the marker button, so the caller knows when all have run. Any thread. */
    void postMarker();

    /** True once the marker update has run. Message thread. */
    bool markerLanded() const { return marker.getState() == juce::Button::buttonDown; }

    /** How many updates have been posted, and how many have run. Any thread. */
    int getPosted() const noexcept { return posted.load (std::memory_order_relaxed); }
    int getRun() const noexcept { return run.load (std::memory_order_relaxed); }

    /** The updates run between two of the times noted below. */
    static constexpr int runsBetweenTimes = 10000;

    /** When each further runsBetweenTimes updates had run. Message thread. */
    const std::vector<std::chrono::steady_clock::time_point>& getRunTimes() const noexcept { return runTimes; }

private:
    juce::Component* controlFor (ControllerDescription::Kind kind, int index);
    void postButton (juce::Button* button, bool pressed);
    void postSlider (juce::Slider* slider, double value);

    // Posts one update with its own callAsync, counted as posted and as run.
    template <typename Update>
    void post (Update&& update)
    {
        posted.fetch_add (1, std::memory_order_relaxed);
        juce::MessageManager::callAsync ([this, update = std::forward<Update> (update)] {
            update();

            if ((run.fetch_add (1, std::memory_order_relaxed) + 1) % runsBetweenTimes == 0)
                runTimes.push_back (std::chrono::steady_clock::now());
        });
    }

    // The controller's controls by kind, built as the panel builds them.
    std::array<juce::OwnedArray<juce::Component>, ControllerDescription::kindCount> controls;
    juce::Label label;
    juce::TextButton marker;
    std::atomic<int> posted { 0 }, run { 0 };
    std::vector<std::chrono::steady_clock::time_point> runTimes;
};
