#include "PanelLayout.h"

#include <array>

namespace
{
juce::FlexBox makeBox (juce::FlexBox::Direction direction, juce::FlexBox::AlignItems alignItems)
{
    juce::FlexBox box;
    box.flexDirection = direction;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    box.alignItems = alignItems;
    return box;
}

juce::FlexBox row() { return makeBox (juce::FlexBox::Direction::row, juce::FlexBox::AlignItems::center); }
juce::FlexBox column (juce::FlexBox::AlignItems alignItems = juce::FlexBox::AlignItems::center)
{
    return makeBox (juce::FlexBox::Direction::column, alignItems);
}

// Every item stretches across its box: the controls have no size of their
// own, and any other alignment would shrink them to nothing.
juce::FlexItem stretched (juce::FlexItem item, float grow)
{
    return item.withFlex (grow, 1.0f, 0.0f).withAlignSelf (juce::FlexItem::AlignSelf::stretch);
}

juce::FlexItem spacer (float grow) { return stretched (juce::FlexItem(), grow); }
juce::FlexItem item (juce::Component* component, float grow)
{
    // A missing array element leaves its place empty but keeps its share.
    return stretched (component != nullptr ? juce::FlexItem (*component) : juce::FlexItem(), grow);
}
juce::FlexItem item (juce::FlexBox& box, float grow) { return stretched (juce::FlexItem (box), grow); }

juce::FlexItem::Margin sidesOnly() { return { 0.0f, 5.0f, 0.0f, 5.0f }; }
juce::FlexItem::Margin allSides() { return juce::FlexItem::Margin (5.0f); }

using Place = ControlTable::Place;

// The controls of the kind that goes in this place; a missing one is null.
const juce::Array<juce::Component*>& controlsAt (const PanelLayout::Controls& controls, Place place)
{
    return controls.ofKind[(size_t) ControlTable::rowAt (place).kind];
}

// A row of all the controls the place has, sharing its width.
juce::FlexBox controlRow (const juce::Array<juce::Component*>& controls)
{
    auto box = row();

    for (auto* control : controls)
        box.items.add (item (control, 1.0f).withMargin (sidesOnly()));

    return box;
}

constexpr auto& ccRow = ControlTable::rowAt (Place::ccColumns);
constexpr auto& padRow = ControlTable::rowAt (Place::padGrid);
constexpr auto ccColumns = ccRow.shown() / ccRow.perLine;
constexpr auto padRows = padRow.shown() / padRow.perLine;

// The shown positions firstIndex on, one line of the place's grid or
// columns; a position past the controls there is left empty.
void addLine (juce::FlexBox& box, const juce::Array<juce::Component*>& controls, int firstIndex, int perLine)
{
    for (int i = firstIndex; i < firstIndex + perLine; ++i)
        box.items.add (item (controls[i], 1.0f).withMargin (allSides()));
}

juce::FlexBox ccColumn (const juce::Array<juce::Component*>& ccButtons, int firstIndex)
{
    auto box = column();
    box.items.add (spacer (0.5f));
    addLine (box, ccButtons, firstIndex, ccRow.perLine);
    box.items.add (spacer (0.5f));
    return box;
}

juce::FlexBox padLine (const juce::Array<juce::Component*>& padButtons, int firstIndex)
{
    auto box = row();
    addLine (box, padButtons, firstIndex, padRow.perLine);
    return box;
}
} // namespace

void PanelLayout::place (const Controls& controls, juce::Rectangle<float> area)
{
    // Items hold pointers to their nested boxes, so every box lives until the
    // root has been performed.
    auto verticalFaderColumn = column (juce::FlexBox::AlignItems::flexEnd);
    verticalFaderColumn.items.add (item (controlsAt (controls, Place::verticalFaderColumn)[0], 5.0f));
    verticalFaderColumn.items.add (spacer (1.0f));

    auto zeroFaderColumn = column (juce::FlexBox::AlignItems::flexEnd);
    zeroFaderColumn.items.add (item (controlsAt (controls, Place::zeroFaderTop)[0], 2.0f));
    zeroFaderColumn.items.add (item (controlsAt (controls, Place::zeroFaderBottom)[0], 1.0f));

    auto bracketRow = controlRow (controlsAt (controls, Place::bracketRow));
    auto encoderRow = controlRow (controlsAt (controls, Place::encoderRow));

    auto encoderColumn = column();
    encoderColumn.items.add (item (bracketRow, 1.0f));
    encoderColumn.items.add (item (encoderRow, 1.3f));

    auto topRow = row();
    topRow.items.add (spacer (0.5f));
    topRow.items.add (item (verticalFaderColumn, 0.1f));
    topRow.items.add (item (zeroFaderColumn, 0.9f));
    topRow.items.add (spacer (0.5f));
    topRow.items.add (item (encoderColumn, 2.0f));
    topRow.items.add (spacer (0.2f));
    topRow.items.add (item (&controls.restartButton, 0.1f));
    topRow.items.add (spacer (0.2f));

    // Arrays of a fixed size, so that no box moves once an item points at it.
    std::array<juce::FlexBox, ccColumns> ccColumnBoxes;

    for (int c = 0; c < ccColumns; ++c)
        ccColumnBoxes[(size_t) c] = ccColumn (controlsAt (controls, Place::ccColumns), c * ccRow.perLine);

    std::array<juce::FlexBox, padRows> padRowBoxes;

    for (int r = 0; r < padRows; ++r)
        padRowBoxes[(size_t) r] = padLine (controlsAt (controls, Place::padGrid), r * padRow.perLine);

    // No spacer below the last row: the grid stands at the bottom of its band.
    auto padGrid = column();
    padGrid.items.add (spacer (0.5f));

    for (auto& padRowBox : padRowBoxes)
        padGrid.items.add (item (padRowBox, 1.0f));

    auto bottomRow = row();
    bottomRow.items.add (spacer (0.5f));

    for (auto& ccColumnBox : ccColumnBoxes)
        bottomRow.items.add (item (ccColumnBox, 1.0f));

    bottomRow.items.add (spacer (0.5f));
    bottomRow.items.add (item (padGrid, 4.0f));
    bottomRow.items.add (spacer (0.5f));

    auto panelColumn = column();
    panelColumn.items.add (spacer (0.5f));
    panelColumn.items.add (item (topRow, 1.0f));
    panelColumn.items.add (item (bottomRow, 4.0f));
    panelColumn.items.add (item (&controls.messageLabel, 0.3f));
    panelColumn.items.add (spacer (0.5f));

    panelColumn.performLayout (area);
}
