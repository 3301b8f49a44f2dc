#pragma once

#include "ResultTable.h"

/** The panel in a real window on the screen: how soon an update lands on the
    message thread after the MIDI callback, at steady rates, beside the floor
    of a bare posted message; and how often the window paints under a heavy
    stream. */
namespace WindowFigure
{
/** Opens the panel in a window on the current display, measures both and
    adds the rows. Message thread. */
void measure (ResultTable& table, bool tiny);
} // namespace WindowFigure
