#include "DeliveryMarkers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::MidiMessage messageOf (const juce::MemoryBlock& bytes)
{
    return juce::MidiMessage (bytes.getData(), (int) bytes.getSize());
}

juce::MidiMessage messageOf (const std::vector<juce::uint8>& bytes)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}
} // namespace

// Each number comes back from its own marker, over the whole range of four
// 7-bit bytes.
TEST (DeliveryMarkers, AMarkerIsReadBackWithItsNumber)
{
    const DeliveryMarkers markers;

    for (const juce::uint32 number : { 1u, 2u, 127u, 128u, 16383u, 16384u, 0x0fffffffu })
        EXPECT_EQ (markers.numberOf (messageOf (markers.bytesOf (number))), number) << "marker " << number;
}

// What only looks like a marker is none: a controller that uses the same
// SysEx ID, a marker of another run of the tool, one with its key or its
// length changed, and messages of other kinds.
TEST (DeliveryMarkers, WhatOnlyLooksLikeAMarkerIsNone)
{
    const DeliveryMarkers markers, anotherRun;
    const auto own = markers.bytesOf (5);
    const auto* ownBytes = static_cast<const juce::uint8*> (own.getData());
    const std::vector<juce::uint8> ownAsVector (ownBytes, ownBytes + own.getSize());

    auto keyChanged = ownAsVector;
    keyChanged[4] ^= 0x01;
    auto oneByteLonger = ownAsVector;
    oneByteLonger.insert (oneByteLonger.end() - 1, 0x05);
    auto oneByteShorter = ownAsVector;
    oneByteShorter.erase (oneByteShorter.begin() + 4);

    const struct
    {
        const char* what;
        juce::MidiMessage message;
    } cases[] {
        { "a controller's SysEx of the same ID, 'V' 'Q' and four bytes", messageOf (std::vector<juce::uint8> { 0xf0, 0x7d, 0x56, 0x51, 0x7f, 0x7f, 0x7f, 0x7f, 0xf7 }) },
        { "a marker of another run", messageOf (anotherRun.bytesOf (5)) },
        { "a key byte changed", messageOf (keyChanged) },
        { "one byte longer", messageOf (oneByteLonger) },
        { "one key byte fewer", messageOf (oneByteShorter) },
        { "a control change", juce::MidiMessage::controllerEvent (1, 0x7d, 5) },
        { "another SysEx", messageOf (std::vector<juce::uint8> { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (markers.numberOf (c.message), 0u) << c.what;
}

// Two runs draw different keys: 56 bits from the system's random source
// leave a repeat in 20 draws a chance of about 3e-15.
TEST (DeliveryMarkers, EachRunDrawsItsOwnKey)
{
    std::vector<juce::MemoryBlock> seen;

    for (int i = 0; i < 20; ++i)
    {
        const auto bytes = DeliveryMarkers().bytesOf (1);

        for (const auto& earlier : seen)
            EXPECT_NE (bytes, earlier) << "draw " << i;

        seen.push_back (bytes);
    }
}
