#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** The floor under the panel's MIDI-to-pixels time: a bare JUCE component
    that, for the same MIDI messages, changes a cell's colour or moves a
    thumb and repaints that part, with nothing of the panel's own between.
    The MIDI thread stores what a message asks for and triggers one
    coalesced callback, in which the message thread repaints what changed.
    It draws its cells and its thumb where the panel has the controls they
    stand for, in the panel's colours, so one probe reads both. */
class BareMirror final : public juce::Component,
                         public juce::MidiInputCallback,
                         private juce::AsyncUpdater
{
public:
    /** A cell that a note turns pressed (note-on) or released (note-off). */
    struct Cell
    {
        juce::Rectangle<int> bounds;
        int note = 0;
    };

    /** The thumb that a controller moves: where it is for each value. */
    struct Thumb
    {
        juce::Rectangle<int> bounds;
        int controller = 0;
        std::array<int, 128> centreX {}; // in this component, for each value
    };

    /** Builds the mirror of this size, every cell released and the thumb at value 0. Message thread. */
    BareMirror (juce::Rectangle<int> size, std::vector<Cell> cells, Thumb thumb);

    ~BareMirror() override;

    /** Fills the background, the cells and the thumb. Message thread. */
    void paint (juce::Graphics& g) override;

    /** Stores what the message asks for and triggers the repaint. MIDI thread (any thread). */
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

private:
    // Message thread: repaints each part whose wanted look differs from the shown one.
    void handleAsyncUpdate() override;

    std::vector<Cell> cells;
    Thumb thumb;
    std::array<int, 128> cellOfNote; // -1 for a note no cell stands for
    std::vector<std::atomic<bool>> wantedPressed; // written by the MIDI thread
    std::atomic<int> wantedValue { 0 }; // written by the MIDI thread
    std::vector<bool> shownPressed; // message thread
    int shownValue = 0; // message thread

    JUCE_DECLARE_NON_COPYABLE (BareMirror)
};
