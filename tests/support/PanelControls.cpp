#include "PanelControls.h"

#include <gtest/gtest.h>

namespace
{
template <typename Type>
Type* childAs (juce::Component& panel, int index)
{
    auto* child = dynamic_cast<Type*> (panel.getChildComponent (index));
    EXPECT_NE (child, nullptr) << "child " << index << " is not of the expected type";
    return child;
}
} // namespace

PanelControls::PanelControls (juce::Component& panel)
{
    EXPECT_EQ (panel.getNumChildComponents(), 45);

    int index = 0;

    for (int i = 0; i < 16; ++i)
        pads.push_back (childAs<juce::TextButton> (panel, index++));

    for (int i = 0; i < 16; ++i)
        ccs.push_back (childAs<juce::TextButton> (panel, index++));

    for (int i = 0; i < 4; ++i)
        brackets.push_back (childAs<juce::TextButton> (panel, index++));

    for (int i = 0; i < 4; ++i)
        encoders.push_back (childAs<juce::Slider> (panel, index++));

    zero = childAs<juce::TextButton> (panel, index++);
    horizontal = childAs<juce::Slider> (panel, index++);
    vertical = childAs<juce::Slider> (panel, index++);
    restart = childAs<juce::TextButton> (panel, index++);
    label = childAs<juce::Label> (panel, index++);
}

std::vector<std::pair<juce::String, juce::Component*>> PanelControls::all() const
{
    std::vector<std::pair<juce::String, juce::Component*>> result;

    for (size_t i = 0; i < pads.size(); ++i)
        result.emplace_back ("pad" + juce::String ((int) i + 1), pads[i]);

    for (size_t i = 0; i < ccs.size(); ++i)
        result.emplace_back ("cc" + juce::String ((int) i + 1), ccs[i]);

    for (size_t i = 0; i < brackets.size(); ++i)
        result.emplace_back ("bracket" + juce::String ((int) i + 1), brackets[i]);

    for (size_t i = 0; i < encoders.size(); ++i)
        result.emplace_back ("encoder" + juce::String ((int) i + 1), encoders[i]);

    result.emplace_back ("zero", zero);
    result.emplace_back ("horizontal", horizontal);
    result.emplace_back ("vertical", vertical);
    result.emplace_back ("restart", restart);
    result.emplace_back ("label", label);
    return result;
}

juce::Component* PanelControls::find (const juce::String& name) const
{
    for (auto& [controlName, control] : all())
        if (controlName == name)
            return control;

    ADD_FAILURE() << "no control named " << name;
    return nullptr;
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int limitMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        runMessageLoopFor (5);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

juce::Colour fillOf (const juce::Component* button)
{
    return button->findColour (juce::TextButton::buttonColourId);
}

juce::Colour thumbOf (const juce::Component* slider)
{
    return slider->findColour (juce::Slider::thumbColourId);
}
