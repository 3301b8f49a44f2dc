#include "ControllerWatch.h"

namespace ControllerWatch
{
namespace
{
    bool isListedController (const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::String& identifier)
    {
        for (const auto& input : inputs)
            if (input.identifier == identifier && input.name == controllerName)
                return true;

        return false;
    }
} // namespace

bool mustUnwire (const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::String& wiredId, bool wiredInputWent)
{
    return wiredId.isNotEmpty() && (wiredInputWent || ! isListedController (inputs, wiredId));
}

juce::String runPass (const juce::Array<juce::MidiDeviceInfo>& inputs,
                      const juce::String& wiredId,
                      bool wiredInputWent,
                      Wiring& wiring)
{
    auto wired = wiredId;

    // A recorded identifier counts for nothing once its input is gone, even
    // while another input of the controller's name is listed: that one is
    // wired below, in this same pass.
    if (mustUnwire (inputs, wired, wiredInputWent))
    {
        wiring.unwire (wired);
        wired = {};
    }

    if (wired.isEmpty())
    {
        // Only the first input of the name is the controller; if it cannot be
        // opened now, nothing is recorded and the next pass tries it again.
        for (const auto& input : inputs)
        {
            if (input.name == controllerName)
            {
                if (wiring.wire (input.identifier))
                    wired = input.identifier;

                break;
            }
        }
    }

    return wired;
}
} // namespace ControllerWatch
