// Where inputs belong to no sequencer client (Windows, macOS), the input's
// own name is all there is to go by.
#include "MidiInputList.h"

struct MidiInputList::Native
{
};

MidiInputList::MidiInputList()
    : native (std::make_unique<Native>())
{
}

MidiInputList::~MidiInputList() = default;

juce::Array<ControllerWatch::ListedInput> MidiInputList::list()
{
    juce::Array<ControllerWatch::ListedInput> inputs;

    for (const auto& device : juce::MidiInput::getAvailableDevices())
        inputs.add ({ device, {}, {} });

    return inputs;
}
