#pragma once

#include "ResultTable.h"

/** The panel's update queue: how fast it takes a flood of controller
    messages from a second thread, against the per-update callAsync posting
    it replaced, and how long its MIDI callback takes while the message
    thread is busy painting. */
namespace QueueFigure
{
/** Floods of mixed messages through the panel's MIDI callback until every
    update has landed, at three sizes, and the peak memory after them; adds
    the rows. Message thread. */
void floods (ResultTable& table, bool tiny);

/** The same flood through the panel and through the callAsync posting, run
    by turns; adds the posting's rate and the panel's speed over it. Message thread. */
void againstCallAsync (ResultTable& table, bool tiny);

/** The MIDI callback's times, from the MIDI thread, while the message thread
    paints the whole panel again and again; adds the rows. Message thread. */
void callbackWhilePainting (ResultTable& table, bool tiny);
} // namespace QueueFigure
