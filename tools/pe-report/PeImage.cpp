/*
 * Loads a whole executable into memory and decodes it in one pass: headers, section table, import
 * list, resource tree. The order follows from what each step needs: the imports and resources are
 * reached by RVA, and offsetOfRva can map an RVA only once the sections are gathered. Each lookup
 * and read carries a short text naming what is being read, for use in error messages. Problems
 * found here are thrown out of the constructor, so no half-read image exists.
 */
#include "PeImage.h"

#include <stdexcept>

namespace
{
// The top bit of either 32-bit field of a resource entry. In the first it says the entry has a
// name, not a number; in the second, that it leads to a subdirectory. The other 31 bits are then
// an offset from the start of the tree.
constexpr juce::uint32 subdirectoryFlag = 0x80000000;
constexpr juce::uint32 importDirectory = 1, resourceDirectory = 2;
} // namespace

PeImage::PeImage (const juce::File& file)
{
    // The reader was built on this block while it was still empty, so loading must come before the
    // first read.
    if (! file.loadFileAsData (bytes))
        throw std::runtime_error ("cannot read " + file.getFullPathName().toStdString());

    // DOS header, then the PE signature at e_lfanew.
    if (reader.read16 (0, "the DOS header") != 0x5a4d)
        throw std::runtime_error ("no MZ signature: not a Windows executable");

    const size_t pe = reader.read32 (0x3c, "e_lfanew");

    if (reader.read32 (pe, "the PE signature") != 0x00004550)
        throw std::runtime_error ("no PE signature");

    // IMAGE_FILE_HEADER.
    const size_t fileHeader = pe + 4;
    machine = reader.read16 (fileHeader, "the machine");
    const auto sectionCount = reader.read16 (fileHeader + 2, "the section count");
    const auto optionalHeaderSize = reader.read16 (fileHeader + 16, "the optional header size");

    // IMAGE_OPTIONAL_HEADER: the subsystem sits at the same place in PE32 and
    // PE32+; the data directories follow the fields whose width differs.
    const size_t optional = fileHeader + 20;
    magic = reader.read16 (optional, "the optional header magic");

    if (magic != 0x20b && magic != 0x10b)
        throw std::runtime_error ("unknown optional header magic");

    subsystem = reader.read16 (optional + 68, "the subsystem");

    // PE32+ has four stack and heap sizes of 8 bytes where PE32 has 4, hence 16 bytes more. Its
    // wider image base takes the place of a field only PE32 has, so the subsystem's offset does
    // not move.
    const size_t directoryCountField = optional + (magic == 0x20b ? 108 : 92);
    const auto directoryCount = reader.read32 (directoryCountField, "the data directory count");
    const size_t directories = directoryCountField + 4;

    // With 16 directories PE32+ needs 108 + 4 + 128 = 240 bytes. The count is widened before the
    // multiplication, as 0x20000000 * 8 would wrap to 0 in 32 bits and pass.
    if (directories + 8 * (size_t) directoryCount > optional + optionalHeaderSize)
        throw std::runtime_error ("the data directories overrun the optional header");

    // The section table, for mapping addresses (RVAs) to file offsets.
    const size_t sectionTable = optional + optionalHeaderSize;

    for (size_t i = 0; i < sectionCount; ++i)
    {
        const auto header = sectionTable + 40 * i;
        Section section;
        section.virtualSize = reader.read32 (header + 8, "a section header");
        section.virtualAddress = reader.read32 (header + 12, "a section header");
        section.rawSize = reader.read32 (header + 16, "a section header");
        section.rawOffset = reader.read32 (header + 20, "a section header");
        sections.push_back (section);
    }

    // A file may list fewer directories than the format defines. An index beyond the count gives
    // 0, the same as a directory that is present but empty.
    auto directoryRva = [&] (juce::uint32 index) {
        return index < directoryCount ? reader.read32 (directories + 8 * index, "a data directory") : 0u;
    };

    if (const auto rva = directoryRva (importDirectory))
        readImports (rva);

    if (const auto rva = directoryRva (resourceDirectory))
        readResourceDirectory (rva, 0, 0, {});
}

// Maps an RVA to a file offset. With a section at address 0x3000 whose 0x200 raw bytes start at
// 0x1400, RVA 0x3010 lies 0x10 within and gives 0x1410.
size_t PeImage::offsetOfRva (juce::uint32 rva, size_t length, const char* what) const
{
    for (const auto& section : sections)
    {
        // Testing the lower bound first keeps the unsigned subtraction from wrapping. The limit is
        // the raw size, since memory beyond it has no bytes in the file.
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize)
        {
            const auto within = rva - section.virtualAddress;

            // A range may not run out of its section: at 0x1f8 of 0x200 only 8 bytes are left, so
            // a request for 16 ends in the throw below.
            if (length > section.rawSize - within)
                break;

            const auto offset = (size_t) section.rawOffset + within;
            // The section header is itself file data and may point past the end of the file, so
            // the result is checked against the file too.
            reader.require (offset, length, what);
            return offset;
        }
    }

    throw std::runtime_error (std::string (what) + " is not stored in any section");
}

void PeImage::readImports (juce::uint32 rva)
{
    // IMAGE_IMPORT_DESCRIPTORs, 20 bytes each, up to one that is all zeros.
    for (juce::uint32 entry = rva;; entry += 20)
    {
        // Each descriptor is mapped anew, so a table without an end marker stops with an exception
        // at the end of its section.
        const auto offset = offsetOfRva (entry, 20, "an import descriptor");
        const auto nameRva = reader.read32 (offset + 12, "an import descriptor");

        if (nameRva == 0 && reader.read32 (offset + 16, "an import descriptor") == 0)
            return;

        // The DLL's name is zero-terminated ASCII.
        juce::String name;

        // Only the first character is mapped from an RVA. The loop then steps through file
        // offsets, checking each byte before it is read straight from the block.
        for (auto at = offsetOfRva (nameRva, 1, "an imported DLL name");; ++at)
        {
            reader.require (at, 1, "an imported DLL name");
            const auto c = static_cast<const char*> (bytes.getData())[at];

            if (c == 0)
                break;

            // Going through an unsigned byte keeps 0xE9 at 233 where char is signed, instead of a
            // huge character code.
            name += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);
        }

        importedDlls.add (name);
    }
}

juce::String PeImage::readResourceId (juce::uint32 treeRva, juce::uint32 nameField) const
{
    // A plain number fits in the low 16 bits: 0x00000010 gives 16. With the flag set, 0x80000120
    // means a string 0x120 bytes into the tree.
    if ((nameField & subdirectoryFlag) == 0)
        return juce::String (nameField & 0xffff);

    // IMAGE_RESOURCE_DIR_STRING_U: a length in code units, then the name.
    const auto at = offsetOfRva (treeRva + (nameField & ~subdirectoryFlag), 2, "a resource name");
    const auto length = reader.read16 (at, "a resource name");
    // The quotes keep a resource named "16" apart from the one numbered 16.
    return reader.readUtf16 (at + 2, length, "a resource name").quoted();
}

// Takes the path by value: each level overwrites its own part for every entry, and the levels
// below work on a copy.
void PeImage::readResourceDirectory (juce::uint32 treeRva, juce::uint32 directory, int level, Resource path)
{
    // IMAGE_RESOURCE_DIRECTORY, then its entries: named ones first, then
    // numbered ones. Level 0 holds types, level 1 names, level 2 languages.
    const auto at = offsetOfRva (treeRva + directory, 16, "a resource directory");
    const size_t entryCount = (size_t) reader.read16 (at + 12, "a resource directory")
                              + reader.read16 (at + 14, "a resource directory");

    for (size_t i = 0; i < entryCount; ++i)
    {
        const auto entry = offsetOfRva (treeRva + directory + 16 + (juce::uint32) (8 * i), 8, "a resource directory entry");
        const auto nameField = reader.read32 (entry, "a resource directory entry");
        const auto target = reader.read32 (entry + 4, "a resource directory entry");

        if (level == 0)
            path.type = readResourceId (treeRva, nameField);
        else if (level == 1)
            path.name = readResourceId (treeRva, nameField);
        else
            path.language = nameField;

        // Levels 0 and 1 must lead to directories and level 2 to data, which bounds the recursion
        // at three levels even if offsets point back up the tree.
        const auto isDirectory = (target & subdirectoryFlag) != 0;

        // Exactly three levels: anything else is a broken (or looping) tree.
        if (isDirectory != (level < 2))
            throw std::runtime_error ("the resource tree is not three levels deep");

        if (isDirectory)
        {
            readResourceDirectory (treeRva, target & ~subdirectoryFlag, level + 1, path);
            continue;
        }

        // IMAGE_RESOURCE_DATA_ENTRY: the data's RVA and size.
        const auto dataEntry = offsetOfRva (treeRva + target, 16, "a resource data entry");
        // Unlike target, which counts from the start of the tree, this is an RVA of the image, so
        // treeRva is not added.
        const auto dataRva = reader.read32 (dataEntry, "a resource data entry");
        const auto dataSize = reader.read32 (dataEntry + 4, "a resource data entry");

        auto resource = path;
        resource.data = reader.copy (offsetOfRva (dataRva, dataSize, "resource data"), dataSize, "resource data");
        resources.push_back (std::move (resource));
    }
}
