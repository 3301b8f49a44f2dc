/*
 * Draws note cells and a controller-driven thumb from two copies of their state. The MIDI thread
 * stores the wanted copy in atomics; the async callback compares it with the shown copy, which
 * paint reads, and repaints only differences. Messages arriving before the callback collapse into
 * the latest state.
 */
#include "BareMirror.h"
#include "PanelPalette.h"

BareMirror::BareMirror (juce::Rectangle<int> size, std::vector<Cell> cellsToDraw, Thumb thumbToDraw)
    : cells (std::move (cellsToDraw)), thumb (thumbToDraw), wantedPressed (cells.size()), shownPressed (cells.size(), false)
{
    cellOfNote.fill (-1);

    // If two cells share a note, the later one gets it.
    for (size_t i = 0; i < cells.size(); ++i)
        cellOfNote[(size_t) cells[i].note] = (int) i;

    setOpaque (true);
    setSize (size.getWidth(), size.getHeight());
}

BareMirror::~BareMirror()
{
    cancelPendingUpdate();
}

void BareMirror::paint (juce::Graphics& g)
{
    g.fillAll (PanelPalette::background());

    for (size_t i = 0; i < cells.size(); ++i)
    {
        g.setColour (PanelPalette::ofButtonIn (shownPressed[i] ? juce::Button::buttonDown : juce::Button::buttonNormal));
        g.fillRect (cells[i].bounds);
    }

    const auto x = thumb.centreX[(size_t) shownValue];
    const auto half = thumb.bounds.getHeight() / 4;
    g.setColour (PanelPalette::reported());
    g.fillEllipse ((float) (x - half), (float) (thumb.bounds.getCentreY() - half), (float) (2 * half), (float) (2 * half));
}

void BareMirror::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (message.isNoteOnOrOff())
    {
        // A note-on with velocity 0 releases the cell, as isNoteOn is false for it.
        if (const auto cell = cellOfNote[(size_t) message.getNoteNumber()]; cell >= 0)
            wantedPressed[(size_t) cell] = message.isNoteOn();
    }
    else if (message.isControllerOfType (thumb.controller))
    {
        wantedValue = message.getControllerValue();
    }

    triggerAsyncUpdate();
}

void BareMirror::handleAsyncUpdate()
{
    for (size_t i = 0; i < cells.size(); ++i)
    {
        if (const bool wanted = wantedPressed[i]; wanted != shownPressed[i])
        {
            shownPressed[i] = wanted;
            repaint (cells[i].bounds);
        }
    }

    if (const auto wanted = wantedValue.load(); wanted != shownValue)
    {
        shownValue = wanted;
        // One rectangle covers the old and new positions, so bounds must span the thumb's whole
        // travel.
        repaint (thumb.bounds);
    }
}
