/*
 * Computes the panel's layout as a tree of nested flex boxes. Small helpers build rows, columns
 * and items whose sizes come only from their grow shares, and place() joins them from the
 * innermost boxes outwards. One layout call on the root then sets the bounds of all the controls.
 * Nothing is kept between calls, so each new size is laid out from scratch.
 */
#include "PanelLayout.h"
#include "ControllerDescription.h"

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

// The row has one item per array element, so a shorter array makes the remaining controls wider
// instead of leaving gaps.
template <typename ControlType>
juce::FlexBox controlRow (juce::OwnedArray<ControlType>& controls)
{
    auto box = row();

    for (auto* control : controls)
        box.items.add (item (control, 1.0f).withMargin (sidesOnly()));

    return box;
}

namespace Device = ControllerDescription;

// These are whole-number divisions: each count must be a multiple of its group size, or the
// leftover controls get no place.
constexpr auto ccColumns = Device::shownOf (Device::Kind::ccButton) / Device::ccButtonsPerColumn;
constexpr auto padRows = Device::shownOf (Device::Kind::pad) / Device::padsPerRow;

juce::FlexBox ccColumn (juce::OwnedArray<juce::TextButton>& ccButtons, int firstIndex)
{
    auto box = column();
    box.items.add (spacer (0.5f));

    // Runs over the fixed number of places, not the array's size. An index past the end gives
    // nullptr, which item() turns into an empty place, so the other buttons keep their size.
    for (int i = firstIndex; i < firstIndex + Device::ccButtonsPerColumn; ++i)
        box.items.add (item (ccButtons[i], 1.0f).withMargin (allSides()));

    box.items.add (spacer (0.5f));
    return box;
}

juce::FlexBox padRow (juce::OwnedArray<juce::TextButton>& padButtons, int firstIndex)
{
    auto box = row();

    for (int i = firstIndex; i < firstIndex + Device::padsPerRow; ++i)
        box.items.add (item (padButtons[i], 1.0f).withMargin (allSides()));

    // Can be returned by value because its items point at the buttons, not at another local box.
    return box;
}
} // namespace

void PanelLayout::place (const Controls& controls, juce::Rectangle<float> area)
{
    // Items hold pointers to their nested boxes, so every box lives until the
    // root has been performed.
    auto verticalFaderColumn = column (juce::FlexBox::AlignItems::flexEnd);
    // The fader takes 5 of 6 parts of the height and the spacer keeps the last part free below it.
    verticalFaderColumn.items.add (item (&controls.verticalFader, 5.0f));
    verticalFaderColumn.items.add (spacer (1.0f));

    auto zeroFaderColumn = column (juce::FlexBox::AlignItems::flexEnd);
    zeroFaderColumn.items.add (item (&controls.zeroButton, 2.0f));
    zeroFaderColumn.items.add (item (&controls.horizontalFader, 1.0f));

    auto bracketRow = controlRow (controls.bracketButtons);
    auto encoderRow = controlRow (controls.encoderKnobs);

    auto encoderColumn = column();
    encoderColumn.items.add (item (bracketRow, 1.0f));
    encoderColumn.items.add (item (encoderRow, 1.3f));

    // The shares add up to 4.5: in a width of 900, the vertical fader's 0.1 becomes 20 pixels and
    // the encoder column's 2.0 becomes 400.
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

    // Each column starts where the one before it ended, so the buttons run down a column before
    // moving on to the next.
    for (int c = 0; c < ccColumns; ++c)
        ccColumnBoxes[(size_t) c] = ccColumn (controls.ccButtons, c * Device::ccButtonsPerColumn);

    std::array<juce::FlexBox, padRows> padRowBoxes;

    for (int r = 0; r < padRows; ++r)
        padRowBoxes[(size_t) r] = padRow (controls.padButtons, r * Device::padsPerRow);

    // No spacer below the last row: the grid stands at the bottom of its band.
    auto padGrid = column();
    padGrid.items.add (spacer (0.5f));

    // Must iterate by reference: an item pointing at a loop copy would dangle by the time the root
    // is laid out.
    for (auto& padRowBox : padRowBoxes)
        padGrid.items.add (item (padRowBox, 1.0f));

    auto bottomRow = row();
    bottomRow.items.add (spacer (0.5f));

    for (auto& ccColumnBox : ccColumnBoxes)
        bottomRow.items.add (item (ccColumnBox, 1.0f));

    bottomRow.items.add (spacer (0.5f));
    bottomRow.items.add (item (padGrid, 4.0f));
    bottomRow.items.add (spacer (0.5f));

    // The shares add up to 6.3: a height of 630 splits into 50, 100, 400, 30 and 50.
    auto panelColumn = column();
    panelColumn.items.add (spacer (0.5f));
    panelColumn.items.add (item (topRow, 1.0f));
    panelColumn.items.add (item (bottomRow, 4.0f));
    panelColumn.items.add (item (&controls.messageLabel, 0.3f));
    panelColumn.items.add (spacer (0.5f));

    // Laying out the root also lays out the nested boxes, each within the bounds its item was
    // given.
    panelColumn.performLayout (area);
}
