#pragma once

#include "ResultTable.h"

/** The real app, started as a user starts it: its idle cost, alone and
    against a bare JUCE window's beside it, what a pass of its controller
    watch costs, and its start-up to the first painted frame and its resident
    memory at idle. */
namespace AppFigure
{
/** Starts the app (and the bare window) on virtual displays of their own,
    measures and adds the rows. Message thread. */
void measure (ResultTable& table, bool tiny);
} // namespace AppFigure
