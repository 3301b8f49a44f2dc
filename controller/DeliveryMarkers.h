#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The SysEx messages that a connection sends to its own port, behind the
    messages an input handed to that port, to learn when the last of them
    has reached the callback.

    A marker carries a key drawn when the object is made, which nothing
    outside this run of the tool can know, and the marker's number. A SysEx
    that looks like a marker but lacks the key (a controller on a test bench
    may well use the ID kept for non-commercial use that markers use, or a
    marker of another run may reach a port) is no marker: it is a message
    like any other.
*/
class DeliveryMarkers final
{
public:
    /** Draws the key from the system's random source. Any thread. */
    DeliveryMarkers();

    /** The bytes of the marker of this number (below 2^28), F0 to F7. Any thread. */
    juce::MemoryBlock bytesOf (juce::uint32 number) const;

    /** The number of the marker this message is, or 0 where it is none of
        this object's. Any thread; the MIDI thread calls it for every message. */
    juce::uint32 numberOf (const juce::MidiMessage& message) const noexcept;

private:
    static constexpr int keySize = 8; // 56 bits in 7-bit bytes
    std::array<juce::uint8, keySize> key {};
};
