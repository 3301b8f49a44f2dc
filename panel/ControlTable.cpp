#include "ControlTable.h"

namespace ControlTable
{
namespace
{
    using ControllerDescription::Kind;

    // One row for each of the description's kinds, and none for Kind::none:
    // a kind without a row would be neither built nor reset, and the
    // panel's children would not be those the tests count.
    constexpr bool eachKindHasOneRow()
    {
        if (std::size (rows) != (size_t) ControllerDescription::kindCount)
            return false;

        for (const auto& kind : ControllerDescription::kinds)
        {
            int found = 0;

            for (const auto& row : rows)
                found += row.kind == kind.kind ? 1 : 0;

            if (found != 1)
                return false;
        }

        return true;
    }

    static_assert (eachKindHasOneRow(), "each kind of control has one row in the panel's table");
} // namespace

juce::String textOf (Kind kind, int index)
{
    const auto& row = rowOf (kind);
    return row.numbered ? row.text + juce::String (index + 1) : juce::String (row.text);
}

juce::String nameOf (Kind kind, int index)
{
    const auto& row = rowOf (kind);
    return row.built() > 1 ? row.name + juce::String (index + 1) : juce::String (row.name);
}

juce::Slider::SliderStyle sliderStyleOf (Kind kind)
{
    switch (rowOf (kind).component)
    {
        case Component::rotaryKnob:
            return juce::Slider::Rotary;
        case Component::horizontalSlider:
            return juce::Slider::LinearHorizontal;
        case Component::verticalSlider:
            return juce::Slider::LinearVertical;
        case Component::toggleButton:
            break;
    }

    return juce::Slider::LinearHorizontal;
}

std::unique_ptr<juce::Component> makeControl (Kind kind, int index)
{
    if (rowOf (kind).isButton())
        return std::make_unique<juce::TextButton> (textOf (kind, index));

    return std::make_unique<juce::Slider> (sliderStyleOf (kind), juce::Slider::NoTextBox);
}
} // namespace ControlTable
