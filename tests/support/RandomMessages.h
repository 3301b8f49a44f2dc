#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>
#include <vector>

// Seeded random streams of MIDI messages, for the tests' floods and the
// benchmark's. The same seed gives the same stream on every machine and in
// every build, so a figure or a failure can be made again. The numbers are
// the messages a controller may send, written out as a tester would send
// them, not read from the tool.

/** Whole numbers drawn evenly from a range, from one seeded generator. */
class RandomPick final
{
public:
    explicit RandomPick (unsigned seed)
        : random (seed)
    {
    }

    /** A number from low to high, both included. */
    int operator() (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

private:
    std::mt19937 random;
};

/** A mix of every kind of message the controller sends, on every channel,
    with unmapped controllers, notes off the pads and pitch bends between. */
inline std::vector<juce::MidiMessage> mixedScript (int count, unsigned seed)
{
    RandomPick pick (seed);
    std::vector<juce::MidiMessage> script;
    script.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const auto channel = pick (1, 16);

        switch (pick (0, 6))
        {
            case 0:
                script.push_back (juce::MidiMessage::controllerEvent (channel, pick (30, 43), pick (0, 1) == 0 ? 127 : pick (0, 126)));
                break;
            case 1:
                script.push_back (juce::MidiMessage::controllerEvent (channel, pick (73, 74), pick (0, 127)));
                break;
            case 2:
                script.push_back (juce::MidiMessage::controllerEvent (channel, pick (75, 78), pick (0, 2) == 0 ? pick (0, 126) : 127));
                break;
            case 3:
                script.push_back (juce::MidiMessage::controllerEvent (channel, pick (0, 127), pick (0, 127)));
                break;
            case 4:
                script.push_back (juce::MidiMessage::noteOn (channel, pick (48, 71), (juce::uint8) pick (0, 127)));
                break;
            case 5:
                script.push_back (juce::MidiMessage::noteOff (channel, pick (48, 71), (juce::uint8) pick (0, 127)));
                break;
            default:
                script.push_back (juce::MidiMessage::pitchWheel (channel, pick (0, 16383)));
                break;
        }
    }

    return script;
}

/** A mix of what the controller sends while a tester works it, on channel 1:
    buttons, pads, faders, encoders and controllers that map to nothing. */
inline std::vector<juce::MidiMessage> controllerMix (int count, unsigned seed)
{
    RandomPick pick (seed);
    std::vector<juce::MidiMessage> messages;
    messages.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        switch (pick (0, 4))
        {
            case 0:
                messages.push_back (juce::MidiMessage::controllerEvent (1, pick (30, 43), pick (0, 1) * 127));
                break;
            case 1:
                messages.push_back (juce::MidiMessage::noteOn (1, pick (52, 67), (juce::uint8) pick (0, 127)));
                break;
            case 2:
                messages.push_back (juce::MidiMessage::controllerEvent (1, pick (73, 74), pick (0, 127)));
                break;
            case 3:
                messages.push_back (juce::MidiMessage::controllerEvent (1, pick (75, 78), pick (0, 1) * 127));
                break;
            default:
                messages.push_back (juce::MidiMessage::controllerEvent (1, pick (0, 29), pick (0, 127)));
                break;
        }
    }

    return messages;
}
