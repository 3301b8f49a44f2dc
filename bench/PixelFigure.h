#pragma once

#include "ResultTable.h"

/** From the MIDI callback to the pixels the X server holds: the panel in a
    real window on the virtual display, fed through its MIDI callback, and
    watched by an X client of the benchmark's own through the DAMAGE
    extension, which reads the changed pixels back to see that they show
    what each message asked for. Beside it, in the same run on the same
    display, a bare JUCE component fed the same messages. Pads (colour) and
    a fader (position), at 10, 100 and 1,000 messages a second. */
namespace PixelFigure
{
/** Measures and adds the rows. Message thread, with a display. */
void measure (ResultTable& table, bool tiny);
} // namespace PixelFigure
