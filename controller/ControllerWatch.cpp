#include "ControllerWatch.h"

const juce::String ControllerWatch::controllerName { "varnelo" };

void ControllerWatch::runPass (const juce::Array<juce::MidiDeviceInfo>& inputs,
                               juce::String& connectedInputId,
                               Wiring& wiring)
{
    auto controllerListed = false;

    for (const auto& input : inputs)
    {
        if (input.name != controllerName)
            continue;

        // While an identifier is recorded nothing new is wired, even if the
        // input of that name now has another identifier.
        if (connectedInputId.isEmpty())
        {
            wiring.setInputEnabledByName (input.name, true);
            wiring.addCallback (input.identifier);
            connectedInputId = input.identifier;
        }

        controllerListed = true;
    }

    if (! controllerListed)
    {
        // Disabling by name finds nothing once the port is gone, and an input
        // left enabled would make a later enable of the same identifier a
        // no-op: the returning controller would never be heard. So the
        // recorded input is disabled by its identifier as well, and is opened
        // afresh when it comes back.
        wiring.setInputEnabledByName (controllerName, false);
        wiring.setInputEnabled (connectedInputId, false);
        wiring.removeCallback (connectedInputId);
        connectedInputId = {};
    }
}
