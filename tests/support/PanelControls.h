#pragma once

#include "ControlTable.h"
#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

/** The panel's controls as a tester sees them, found through the panel's child
    list (in the order the panel adds them) rather than through its internals. */
struct PanelControls final
{
    explicit PanelControls (juce::Component& panel);

    /** A control by a short name: "pad1".."pad16", "cc1".."cc16", "bracket1".."bracket4",
        "encoder1".."encoder4", "zero", "horizontal", "vertical", "restart", "label". */
    juce::Component* find (const juce::String& name) const;

    juce::Button* button (const juce::String& name) const { return dynamic_cast<juce::Button*> (find (name)); }
    juce::Slider* slider (const juce::String& name) const { return dynamic_cast<juce::Slider*> (find (name)); }

    /** The short name of a control of the controller: "cc3" for ccButton 2. */
    static juce::String nameOf (ControllerDescription::Kind kind, int index);

    /** Every control with its short name, in child order. */
    std::vector<std::pair<juce::String, juce::Component*>> all() const;

    std::vector<juce::TextButton*> pads, ccs, brackets;
    std::vector<juce::Slider*> encoders;
    juce::TextButton* zero = nullptr;
    juce::Slider* horizontal = nullptr;
    juce::Slider* vertical = nullptr;
    juce::TextButton* restart = nullptr;
    juce::Label* label = nullptr;

private:
    // The controller's controls of each kind, in child order.
    std::array<std::vector<juce::Component*>, ControllerDescription::kindCount> ofKind;

    template <typename Type>
    std::vector<Type*> allOf (ControllerDescription::Kind kind) const
    {
        std::vector<Type*> controls;

        for (auto* control : ofKind[(size_t) kind])
            controls.push_back (dynamic_cast<Type*> (control));

        return controls;
    }
};

/** The colour a button shows while its toggle state is off. */
juce::Colour fillOf (const juce::Component* button);

/** The colour of a slider's thumb. */
juce::Colour thumbOf (const juce::Component* slider);
