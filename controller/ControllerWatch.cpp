#include "ControllerWatch.h"

namespace ControllerWatch
{
namespace
{
    // Named so itself, or the first input of a client named so: a device's
    // further ports ("varnelo MIDI 2") are not the controller.
    bool couldBeController (const juce::Array<ListedInput>& inputs, int index)
    {
        const auto& input = inputs.getReference (index);

        if (input.device.name == ControllerDescription::name)
            return true;

        if (input.client.isEmpty() || input.clientName != ControllerDescription::name)
            return false;

        for (int earlier = 0; earlier < index; ++earlier)
            if (inputs.getReference (earlier).client == input.client)
                return false;

        return true;
    }

    // Only the first input that could be the controller is: a second unit
    // waits until the first has gone.
    int indexOfController (const juce::Array<ListedInput>& inputs)
    {
        for (int i = 0; i < inputs.size(); ++i)
            if (couldBeController (inputs, i))
                return i;

        return -1;
    }

    bool isListedCandidate (const juce::Array<ListedInput>& inputs, const juce::String& identifier)
    {
        for (int i = 0; i < inputs.size(); ++i)
            if (inputs.getReference (i).device.identifier == identifier)
                return couldBeController (inputs, i);

        return false;
    }
} // namespace

juce::String findController (const juce::Array<ListedInput>& inputs)
{
    const auto index = indexOfController (inputs);
    return index >= 0 ? inputs.getReference (index).device.identifier : juce::String();
}

bool mustUnwire (const juce::Array<ListedInput>& inputs, const juce::String& wiredId, bool wiredInputWent)
{
    // A wired unit stays wired while it is listed, even once another that
    // could be the controller is listed before it.
    return wiredId.isNotEmpty() && (wiredInputWent || ! isListedCandidate (inputs, wiredId));
}

Gone lookAtWiredInput (State& state, bool systemSaidItWent, Hearing& hearing)
{
    if (state.wiredId.isEmpty())
        return systemSaidItWent ? Gone::systemSaidSo : Gone::no;

    // The system's word settles it; the pass that follows looks again at
    // whatever it wires.
    if (systemSaidItWent)
        return Gone::systemSaidSo;

    const auto unheard = ! hearing.mayBeHeard (state.wiredId);
    const auto gone = unheard && state.seenUnheard;
    state.seenUnheard = unheard && ! gone;
    return gone ? Gone::unheardTwice : Gone::no;
}

State runPass (const juce::Array<ListedInput>& inputs,
               const State& before,
               Gone gone,
               Wiring& wiring,
               Hearing& hearing)
{
    auto after = before;
    auto& wired = after.wiredId;
    const auto wiredInputWent = gone != Gone::no;

    // A recorded identifier counts for nothing once its input is gone, even
    // while another controller is listed: that one is wired below, in this
    // same pass.
    if (mustUnwire (inputs, wired, wiredInputWent))
    {
        wiring.unwire (wired);
        wired = {};
    }

    if (wired.isEmpty())
    {
        // If the controller cannot be opened now, nothing is recorded and the
        // next pass tries it again; a second unit is not tried instead.
        const auto controller = findController (inputs);

        if (controller.isNotEmpty() && wiring.wire (controller))
            wired = controller;
    }

    if (wired.isEmpty())
        after.seenUnheard = false;
    else if (wired != before.wiredId || wiredInputWent)
        after.seenUnheard = ! hearing.mayBeHeard (wired);

    return after;
}
} // namespace ControllerWatch
