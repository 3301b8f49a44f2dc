/*
 * Turns raw bytes into numbers, text and copies. Each method reaches require, directly or through
 * read16, before touching the data, so a bad offset ends in an exception.
 */
#include "ByteReader.h"

#include <stdexcept>
#include <vector>

void ByteReader::require (size_t offset, size_t length, const char* what) const
{
    // Subtracting after the offset test cannot wrap, as offset + length could. In 10 bytes, offset
    // 8 with length 3 fails because 3 > 2.
    if (offset > bytes.getSize() || length > bytes.getSize() - offset)
        throw std::runtime_error (std::string (what) + " lies outside the file");
}

juce::uint16 ByteReader::read16 (size_t offset, const char* what) const
{
    require (offset, 2, what);
    const auto* p = static_cast<const juce::uint8*> (bytes.getData()) + offset;
    return (juce::uint16) (p[0] | (p[1] << 8));
}

juce::uint32 ByteReader::read32 (size_t offset, const char* what) const
{
    return (juce::uint32) read16 (offset, what) | ((juce::uint32) read16 (offset + 2, what) << 16);
}

juce::String ByteReader::readUtf16 (size_t offset, size_t units, const char* what) const
{
    require (offset, units * 2, what);

    std::vector<juce::CharPointer_UTF16::CharType> text;
    text.reserve (units + 1);

    for (size_t i = 0; i < units; ++i)
        text.push_back ((juce::CharPointer_UTF16::CharType) read16 (offset + 2 * i, what));

    // The String constructor reads up to the first zero, so the text must end in one.
    text.push_back (0);
    return juce::String (juce::CharPointer_UTF16 (text.data()));
}

juce::String ByteReader::readUtf16z (size_t offset, size_t end, size_t& afterText, const char* what) const
{
    // Steps by whole code units, so a character's zero high byte doesn't end the text. From offset
    // 10 with the terminator at 16, afterText becomes 18 and 3 units are read.
    for (auto position = offset; position + 2 <= end; position += 2)
    {
        if (read16 (position, what) == 0)
        {
            afterText = position + 2;
            return readUtf16 (offset, (position - offset) / 2, what);
        }
    }

    throw std::runtime_error (std::string (what) + " has no terminating zero");
}

juce::MemoryBlock ByteReader::copy (size_t offset, size_t length, const char* what) const
{
    require (offset, length, what);
    return juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + offset, length);
}
