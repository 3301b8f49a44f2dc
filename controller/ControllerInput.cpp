#include "ControllerInput.h"
#include "DeviceManagerInput.h"

#if JUCE_LINUX
    #include "SequencerInput.h"
#endif

std::unique_ptr<ControllerInput> ControllerInput::create (juce::MidiInputCallback& callback)
{
    // On Linux the tool reads the sequencer itself: it knows its own client,
    // and loses nothing that the sequencer accepted.
#if JUCE_LINUX
    return std::make_unique<SequencerInput> (callback);
#else
    return std::make_unique<DeviceManagerInput> (callback);
#endif
}
