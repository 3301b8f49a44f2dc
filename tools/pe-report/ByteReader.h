#pragma once

#include <juce_core/juce_core.h>

/** Little-endian reads from a block of bytes, each checked against its end:
    a read that would leave the block throws std::runtime_error naming what
    was being read. The block must outlive the reader.
*/
class ByteReader final
{
public:
    /** Reads from this block. */
    explicit ByteReader (const juce::MemoryBlock& block)
        : bytes (block) {}

    /** The size of the block. */
    size_t size() const { return bytes.getSize(); }

    /** Throws unless the range [offset, offset + length) lies inside the block. */
    void require (size_t offset, size_t length, const char* what) const;

    /** A 16-bit value at this offset. */
    juce::uint16 read16 (size_t offset, const char* what) const;

    /** A 32-bit value at this offset. */
    juce::uint32 read32 (size_t offset, const char* what) const;

    /** UTF-16 text of exactly this many code units. */
    juce::String readUtf16 (size_t offset, size_t units, const char* what) const;

    /** Zero-terminated UTF-16 text, ending before `end`; `afterText` gets the
        offset just past the terminator. Throws if no terminator comes first. */
    juce::String readUtf16z (size_t offset, size_t end, size_t& afterText, const char* what) const;

    /** A copy of the bytes [offset, offset + length). */
    juce::MemoryBlock copy (size_t offset, size_t length, const char* what) const;

private:
    const juce::MemoryBlock& bytes;
};
