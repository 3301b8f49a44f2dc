#include "PanelLayout.h"

#include <array>

namespace
{
// The alignItems value yields to an item's own alignSelf, which stretched() sets on the items
// built here.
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
    // With a basis of 0, the space left after margins is divided purely by grow: shares of 1 and 4
    // in 500 pixels give 100 and 400.
    return item.withFlex (grow, 1.0f, 0.0f).withAlignSelf (juce::FlexItem::AlignSelf::stretch);
}

juce::FlexItem spacer (float grow) { return stretched (juce::FlexItem(), grow); }
juce::FlexItem item (juce::Component* component, float grow)
{
    // A missing array element leaves its place empty but keeps its share.
    return stretched (component != nullptr ? juce::FlexItem (*component) : juce::FlexItem(), grow);
}
juce::FlexItem item (juce::FlexBox& box, float grow) { return stretched (juce::FlexItem (box), grow); }

// Margin takes top, right, bottom, left, so this keeps 5 pixels free at left and right.
juce::FlexItem::Margin sidesOnly() { return { 0.0f, 5.0f, 0.0f, 5.0f }; }
juce::FlexItem::Margin allSides() { return juce::FlexItem::Margin (5.0f); }

using ControllerDescription::Kind;

// The controls of this kind; a missing one is null.
const juce::Array<juce::Component*>& controlsOf (const PanelLayout::Controls& controls, Kind kind)
{
    return controls.ofKind[(size_t) kind];
}

// A row of all the controls the kind has, sharing its width.
juce::FlexBox controlRow (const juce::Array<juce::Component*>& controls)
{
    auto box = row();

    for (auto* control : controls)
        box.items.add (item (control, 1.0f).withMargin (sidesOnly()));

    return box;
}

// The cc buttons stand in columns of four, the first at the left; the pads in
// rows of four, the first at the top. Only the shown controls have a place.
constexpr int ccPerColumn = 4, padsPerRow = 4;
constexpr auto ccColumns = ControllerDescription::countOf (Kind::ccButton) / ccPerColumn;
constexpr auto padRows = ControllerDescription::countOf (Kind::pad) / padsPerRow;

static_assert (ccColumns * ccPerColumn == ControllerDescription::countOf (Kind::ccButton), "the cc columns are full");
static_assert (padRows * padsPerRow == ControllerDescription::countOf (Kind::pad), "the pad grid is full");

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
    addLine (box, ccButtons, firstIndex, ccPerColumn);
    box.items.add (spacer (0.5f));
    return box;
}

juce::FlexBox padLine (const juce::Array<juce::Component*>& padButtons, int firstIndex)
{
    auto box = row();
    addLine (box, padButtons, firstIndex, padsPerRow);
    return box;
}
} // namespace

void PanelLayout::place (const Controls& controls, juce::Rectangle<float> area)
{
    // Items hold pointers to their nested boxes, so every box lives until the
    // root has been performed.
    auto verticalFaderColumn = column (juce::FlexBox::AlignItems::flexEnd);
    verticalFaderColumn.items.add (item (controlsOf (controls, Kind::verticalFader)[0], 5.0f));
    verticalFaderColumn.items.add (spacer (1.0f));

    auto zeroFaderColumn = column (juce::FlexBox::AlignItems::flexEnd);
    zeroFaderColumn.items.add (item (controlsOf (controls, Kind::zeroButton)[0], 2.0f));
    zeroFaderColumn.items.add (item (controlsOf (controls, Kind::horizontalFader)[0], 1.0f));

    auto bracketRow = controlRow (controlsOf (controls, Kind::bracketButton));
    auto encoderRow = controlRow (controlsOf (controls, Kind::encoder));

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
        ccColumnBoxes[(size_t) c] = ccColumn (controlsOf (controls, Kind::ccButton), c * ccPerColumn);

    std::array<juce::FlexBox, padRows> padRowBoxes;

    for (int r = 0; r < padRows; ++r)
        padRowBoxes[(size_t) r] = padLine (controlsOf (controls, Kind::pad), r * padsPerRow);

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
