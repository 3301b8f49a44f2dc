#include "DeliveryMarkers.h"

#include <algorithm>
#include <random>

namespace
{
// A marker: the ID kept for non-commercial use (0x7D), the bytes 'V' 'Q',
// the key, and the number in four 7-bit bytes.
constexpr juce::uint8 header[] { 0x7d, 'V', 'Q' };
constexpr int headerSize = (int) sizeof (header), numberSize = 4;
} // namespace

DeliveryMarkers::DeliveryMarkers()
{
    // std::random_device reads the system's random source on the platforms
    // the tool runs on: the key cannot be guessed from the time it started.
    // Where it has none it throws; a key from the clock still keeps out a
    // controller's lookalike, which the tool must start despite.
    try
    {
        std::random_device source;

        for (auto& byte : key)
            byte = (juce::uint8) (source() & 0x7f);
    }
    catch (const std::exception&)
    {
        juce::Random source (juce::Time::getHighResolutionTicks());

        for (auto& byte : key)
            byte = (juce::uint8) source.nextInt (0x80);
    }
}

juce::MemoryBlock DeliveryMarkers::bytesOf (juce::uint32 number) const
{
    juce::MemoryBlock bytes;
    bytes.append ("\xf0", 1);
    bytes.append (header, sizeof (header));
    bytes.append (key.data(), key.size());

    for (int shift = 7 * (numberSize - 1); shift >= 0; shift -= 7)
    {
        const auto byte = (char) ((number >> shift) & 0x7f);
        bytes.append (&byte, 1);
    }

    bytes.append ("\xf7", 1);
    return bytes;
}

juce::uint32 DeliveryMarkers::numberOf (const juce::MidiMessage& message) const noexcept
{
    if (! message.isSysEx() || message.getSysExDataSize() != headerSize + keySize + numberSize)
        return 0;

    const auto* data = message.getSysExData();

    if (! std::equal (header, header + headerSize, data) || ! std::equal (key.begin(), key.end(), data + headerSize))
        return 0;

    juce::uint32 number = 0;

    for (int i = 0; i < numberSize; ++i)
        number = (number << 7) | (data[headerSize + keySize + i] & 0x7fu);

    return number;
}
