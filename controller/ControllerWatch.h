#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** How the controller's input is found, wired and unwired.

    The controller is the input named "varnelo", compared whole and exactly. One
    pass looks at a fresh list of the MIDI inputs: it wires the first input of
    that name while none is wired, and unwires the wired one once no input of
    that name is listed. Whether the controller counts as wired rests on the
    recorded identifier alone.
*/
class ControllerWatch final
{
public:
    /** The device-manager calls that a pass makes. */
    struct Wiring
    {
        virtual ~Wiring() = default;

        /** Enables or disables the first listed input bearing this name; nothing if none does. */
        virtual void setInputEnabledByName (const juce::String& name, bool enabled) = 0;

        /** Enables or disables the input with this identifier. */
        virtual void setInputEnabled (const juce::String& identifier, bool enabled) = 0;

        /** Registers the panel for the input with this identifier, replacing an equal registration. */
        virtual void addCallback (const juce::String& identifier) = 0;

        /** Removes the panel's registration for this identifier, if there is one. */
        virtual void removeCallback (const juce::String& identifier) = 0;
    };

    /** The name of the controller's MIDI input. */
    static const juce::String controllerName;

    /** Runs one pass over the given inputs, updating the recorded identifier
        (empty while nothing is wired). Called by the watch thread only. */
    static void runPass (const juce::Array<juce::MidiDeviceInfo>& inputs,
                         juce::String& connectedInputId,
                         Wiring& wiring);

private:
    ControllerWatch() = delete;
};
