#include "ControlTable.h"

namespace ControlTable
{
namespace
{
    // A row for each of the description's kinds, in its order, so that a
    // kind's number is its row's index and the children come in the order
    // the tests find them in.
    constexpr bool rowsFollowTheDescription()
    {
        if (std::size (rows) != std::size (ControllerDescription::kinds))
            return false;

        for (size_t i = 0; i < std::size (rows); ++i)
            if (rows[i].kind != ControllerDescription::kinds[i].kind || (int) rows[i].kind != (int) i)
                return false;

        return true;
    }

    // Each place holds one kind, and a grid or a set of columns is full.
    constexpr bool placesAreWhole()
    {
        for (size_t i = 0; i < std::size (rows); ++i)
        {
            for (size_t j = i + 1; j < std::size (rows); ++j)
                if (rows[i].place == rows[j].place)
                    return false;

            const auto lined = rows[i].place == Place::padGrid || rows[i].place == Place::ccColumns;

            if (lined && (rows[i].perLine <= 0 || rows[i].shown() % rows[i].perLine != 0))
                return false;
        }

        return true;
    }

    static_assert (rowsFollowTheDescription());
    static_assert (placesAreWhole());
    static_assert (std::size (resetOrder) == std::size (rows));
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
