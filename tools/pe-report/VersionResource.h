#pragma once

#include <juce_core/juce_core.h>

/** A version resource (RT_VERSION) taken apart: the VS_VERSIONINFO block
    with its VS_FIXEDFILEINFO, and every block below it (StringFileInfo with
    its string tables and strings, VarFileInfo with its Translation).

    The constructor throws std::runtime_error if the blocks do not nest
    properly inside the resource's bytes.
*/
class VersionResource final
{
public:
    /** Reads the version resource in these bytes. */
    explicit VersionResource (const juce::MemoryBlock& data);

    /** One line per field: the fixed part decoded field by field, then every
        block by its path of keys, with its text or numbers. */
    const juce::StringArray& getFields() const { return fields; }

private:
    // Reads the block at this offset, adds its lines, and returns its length.
    size_t readBlock (const juce::MemoryBlock& data, size_t offset, size_t end, const juce::String& parentPath);
    void addFixedFileInfo (const juce::MemoryBlock& data, size_t offset, size_t length);

    juce::StringArray fields;
};
