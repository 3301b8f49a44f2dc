#pragma once

#include "ResultTable.h"

/** Through the real ALSA sequencer: how soon the tool hears the controller
    again after it is plugged back in, from the moment its port exists again
    to the first message the tool's own connection delivers, once with the
    system's device notifications waking the watch and once with the watch's
    500 ms poll alone. */
namespace ReplugFigure
{
/** Measures where /dev/snd/seq exists and adds the rows. Message thread. */
void measure (ResultTable& table, bool tiny);

/** The same for the controller as a USB device (the virtual controller's
    gadget, bound and unbound), with the time the kernel takes to list it
    apart; needs root and a USB device controller. Returns what kept it from
    being measured, or nothing. Message thread. */
juce::String measureUsb (ResultTable& table, bool tiny);
} // namespace ReplugFigure
