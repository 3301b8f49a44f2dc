/*
 * Flattens a version resource into lines of text by recursing through its nested blocks. Each call
 * to readBlock reports its own block, hands the bytes after its value to its children and returns
 * its length, from which the caller finds the next sibling. Offsets count from the start of the
 * resource at every depth, so 32-bit alignment means the same everywhere. Blocks that do not nest
 * throw, while oddities that leave the structure readable become lines of their own.
 */
#include "VersionResource.h"
#include "ByteReader.h"

#include <stdexcept>

namespace
{
// Adds 3 and clears the low two bits: 38 becomes 40, and 40 stays 40.
size_t alignedTo32Bits (size_t offset) { return (offset + 3) & ~(size_t) 3; }

// Widening to 64 bits first keeps values with the top bit set, such as 0xFEEF04BD, from being
// taken as negative.
juce::String hex (juce::uint32 value, int digits) { return juce::String::toHexString ((juce::int64) value).toUpperCase().paddedLeft ('0', digits); }

juce::String dottedVersion (juce::uint32 mostSignificant, juce::uint32 leastSignificant)
{
    return juce::String (mostSignificant >> 16) + "." + juce::String (mostSignificant & 0xffff) + "."
           + juce::String (leastSignificant >> 16) + "." + juce::String (leastSignificant & 0xffff);
}
} // namespace

VersionResource::VersionResource (const juce::MemoryBlock& data)
{
    // The root may use everything there is. Below, both sizes are rounded up before they are
    // compared: 746 of 748 bytes is mere padding, 746 of 760 is reported as 14 trailing bytes.
    const auto length = readBlock (data, 0, data.getSize(), {});

    // Only padding may follow the one VS_VERSIONINFO block.
    if (alignedTo32Bits (length) < alignedTo32Bits (data.getSize()))
        fields.add ("version.trailing-bytes " + juce::String (data.getSize() - length));
}

size_t VersionResource::readBlock (const juce::MemoryBlock& data, size_t offset, size_t end, const juce::String& parentPath)
{
    // Every block: wLength, wValueLength, wType, a zero-terminated key, padding
    // to 32 bits, the value, padding, then its child blocks up to wLength.
    const ByteReader reader (data);
    const size_t length = reader.read16 (offset, "a version block");
    const size_t valueLength = reader.read16 (offset + 2, "a version block");
    const auto type = reader.read16 (offset + 4, "a version block");
    const auto blockEnd = offset + length;

    // Six bytes are the three header words. The minimum also keeps the child loop below moving, as
    // a length of 0 would leave it at the same offset forever.
    if (length < 6 || blockEnd > end)
        throw std::runtime_error ("a version block does not fit in its parent");

    size_t afterKey = 0;
    const auto key = reader.readUtf16z (offset + 6, blockEnd, afterKey, "a version block key");
    // Gives paths such as VS_VERSION_INFO/StringFileInfo/040904B0/FileVersion.
    const auto path = parentPath.isEmpty() ? key : parentPath + "/" + key;

    if (type > 1)
        fields.add ("version.type " + path + " " + juce::String (type));

    // A text value's length counts 16-bit units, a binary value's bytes.
    const auto valueStart = alignedTo32Bits (afterKey);
    // "1.0" with its terminator has a length of 4 and takes 8 bytes; a binary value of length 4
    // takes 4.
    const auto valueBytes = type == 1 ? 2 * valueLength : valueLength;

    if (valueStart + valueBytes > blockEnd)
        throw std::runtime_error ("the value of " + path.toStdString() + " does not fit in its block");

    // The root's value is VS_FIXEDFILEINFO; below it a value is text or, as
    // Translation is (a language and a code page for each translation), a
    // list of 16-bit words.
    if (parentPath.isEmpty() || valueBytes == 0)
        fields.add ("version.block " + path);

    // The root is tested first, so its value goes to the fixed decoder whatever its type says.
    if (parentPath.isEmpty() && valueBytes > 0)
        addFixedFileInfo (data, valueStart, valueBytes);
    else if (type == 1 && valueBytes > 0)
        fields.add ("version.string " + path + " " + reader.readUtf16 (valueStart, valueLength, "a version string").quoted());
    else if (valueBytes > 0)
    {
        juce::StringArray words;

        // Stops before a lone last byte: 5 bytes give two words and then the odd-length note.
        for (size_t i = 0; i + 2 <= valueBytes; i += 2)
            words.add (hex (reader.read16 (valueStart + i, "a version value"), 4));

        if (valueBytes % 2 != 0)
            words.add ("(odd length)");

        fields.add ("version.value " + path + " " + words.joinIntoString (" "));
    }

    // A returned length leaves out the padding after the block: a child at 40 with length 30 ends
    // at 70, so the next starts at 72.
    for (auto child = alignedTo32Bits (valueStart + valueBytes); child < blockEnd;)
        child = alignedTo32Bits (child + readBlock (data, child, blockEnd, path));

    return length;
}

void VersionResource::addFixedFileInfo (const juce::MemoryBlock& data, size_t offset, size_t length)
{
    const ByteReader reader (data);

    // 13 fields of 4 bytes, which are the indices 0 to 12 read below.
    if (length != 52)
        throw std::runtime_error ("VS_FIXEDFILEINFO is " + std::to_string (length) + " bytes, not 52");

    auto field = [&] (int index) { return reader.read32 (offset + 4 * (size_t) index, "VS_FIXEDFILEINFO"); };

    fields.add ("version.fixed signature " + hex (field (0), 8));
    fields.add ("version.fixed struct-version " + hex (field (1), 8));
    fields.add ("version.fixed file-version " + dottedVersion (field (2), field (3)));
    fields.add ("version.fixed product-version " + dottedVersion (field (4), field (5)));
    fields.add ("version.fixed file-flags-mask " + hex (field (6), 8));
    fields.add ("version.fixed file-flags " + hex (field (7), 8));
    fields.add ("version.fixed file-os " + hex (field (8), 8));
    fields.add ("version.fixed file-type " + hex (field (9), 8));
    fields.add ("version.fixed file-subtype " + hex (field (10), 8));
    // The date is one 64-bit number, so its halves are joined, the higher first.
    fields.add ("version.fixed file-date " + hex (field (11), 8) + hex (field (12), 8));
}
