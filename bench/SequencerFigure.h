#pragma once

#include "ControlTable.h"
#include "ResultTable.h"

/** Through the real ALSA sequencer: the virtual controller sends a stream of
    button and pad messages to the real panel, and the same stream to
    aseqdump, the bare receiver to compare with. The sequencer drops what a
    receiver has no room for and tells nobody, so each receiver is also tried
    at falling paced rates until one reaches it whole. */
namespace SequencerFigure
{
/** Boots the VM with a real sequencer, runs measure() there through this
        same benchmark executable, and adds its rows. Message thread. */
void runInVm (ResultTable& table, const juce::String& benchmarkExecutable, bool tiny);

/** Measures where /dev/snd/seq exists and adds the rows. Message thread. */
void measure (ResultTable& table, bool tiny);

/** The same paced stream through the virtual controller as a USB device,
    which the kernel's USB MIDI driver enumerates: the fastest rate the tool
    and aseqdump each receive whole. Adds one row saying so instead where a
    USB device could not be made (notMeasuredBecause). Message thread. */
void measureUsb (ResultTable& table, bool tiny, const juce::String& notMeasuredBecause);
} // namespace SequencerFigure
