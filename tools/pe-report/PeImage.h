#pragma once

#include "ByteReader.h"

#include <vector>

/** A Windows executable (PE/COFF) read from a file: its headers, the DLLs it
    imports and the resources in its .rsrc tree.

    Everything is read in the constructor, which throws std::runtime_error with
    the reason if the file is not a well-formed PE image.
*/
class PeImage final
{
public:
    /** One leaf of the resource tree: type, name and language, with its bytes. */
    struct Resource
    {
        juce::String type; // a number ("16") or, for a named type, the name in quotes
        juce::String name; // likewise
        juce::uint32 language = 0;
        juce::MemoryBlock data;
    };

    /** Reads the image in this file. */
    explicit PeImage (const juce::File& file);

    /** IMAGE_FILE_HEADER.Machine, e.g. 0x8664 for x64. */
    juce::uint16 getMachine() const { return machine; }

    /** IMAGE_OPTIONAL_HEADER.Magic: 0x20b for PE32+, 0x10b for PE32. */
    juce::uint16 getOptionalHeaderMagic() const { return magic; }

    /** IMAGE_OPTIONAL_HEADER.Subsystem, e.g. 2 for a GUI program, 3 for a console one. */
    juce::uint16 getSubsystem() const { return subsystem; }

    /** The names of the DLLs in the import directory, in table order. */
    const juce::StringArray& getImportedDlls() const { return importedDlls; }

    /** Every resource, in the order of the tree (types, then names, then languages). */
    const std::vector<Resource>& getResources() const { return resources; }

private:
    struct Section
    {
        juce::uint32 virtualAddress = 0, virtualSize = 0, rawOffset = 0, rawSize = 0;
    };

    size_t offsetOfRva (juce::uint32 rva, size_t length, const char* what) const;

    void readImports (juce::uint32 rva);
    void readResourceDirectory (juce::uint32 treeRva, juce::uint32 directory, int level, Resource path);
    juce::String readResourceId (juce::uint32 treeRva, juce::uint32 nameField) const;

    juce::MemoryBlock bytes;
    ByteReader reader { bytes }; // reads bytes, so it comes after it
    std::vector<Section> sections;
    juce::uint16 machine = 0, magic = 0, subsystem = 0;
    juce::StringArray importedDlls;
    std::vector<Resource> resources;
};
