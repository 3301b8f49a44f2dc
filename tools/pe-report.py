#!/usr/bin/python3
# pe-report.py: prints what a Windows executable declares about itself, one
# field a line, for the checks of the Windows build to compare with what it
# must be: the machine and subsystem from the PE headers, the DLLs it imports,
# every resource in its resource tree, and the fields of its version
# resources and manifests.
#
# Debian's pefile reads the headers, the imports and the resource tree. The
# version resource's blocks are walked here: pefile reads them into a fixed
# shape (the fixed part, string tables, Translation) and passes over a block
# of another type, a value of an unexpected kind or bytes after the last
# block, which this report shows.
#
# It runs on Debian's own Python (/usr/bin/python3), for which python3-pefile
# is installed; another python3 first on the PATH would not have it.
#
# Usage: pe-report.py FILE.exe
# Exit status: 0 with the report on standard output; 2 if the file cannot be
# read as a PE image (one line on standard error saying why).
import struct
import sys
import xml.parsers.expat

import pefile

VERSION_TYPE, MANIFEST_TYPE = 16, 24


class ReportError(Exception):
    pass


def hex_of(value, digits):
    return f"{value:0{digits}X}"


def utf16(data):
    # Text ends at its first zero, as Windows reads it.
    return data.decode("utf-16-le", "replace").split("\0")[0]


def aligned(offset):
    return (offset + 3) & ~3


def version(high, low):
    return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"


def fixed_file_info(value):
    if len(value) != 52:
        raise ReportError(f"VS_FIXEDFILEINFO is {len(value)} bytes, not 52")
    f = struct.unpack("<13I", value)
    return [f"version.fixed signature {hex_of(f[0], 8)}",
            f"version.fixed struct-version {hex_of(f[1], 8)}",
            f"version.fixed file-version {version(f[2], f[3])}",
            f"version.fixed product-version {version(f[4], f[5])}",
            f"version.fixed file-flags-mask {hex_of(f[6], 8)}",
            f"version.fixed file-flags {hex_of(f[7], 8)}",
            f"version.fixed file-os {hex_of(f[8], 8)}",
            f"version.fixed file-type {hex_of(f[9], 8)}",
            f"version.fixed file-subtype {hex_of(f[10], 8)}",
            f"version.fixed file-date {hex_of(f[11], 8)}{hex_of(f[12], 8)}"]


def version_block(data, offset, end, parent, lines):
    """Adds the lines of the block at offset (and of the blocks in it); returns its length.

    Every block: wLength, wValueLength, wType, a zero-terminated UTF-16 key,
    padding to 32 bits, the value, padding, then its child blocks up to
    wLength. The root (no parent) holds VS_FIXEDFILEINFO as its value."""
    if offset + 6 > len(data):
        raise ReportError("a version block lies outside the resource")
    length, value_length, kind = struct.unpack_from("<3H", data, offset)
    block_end = offset + length
    if length < 6 or block_end > end:
        raise ReportError("a version block does not fit in its parent")

    key_end = next((at for at in range(offset + 6, block_end - 1, 2) if data[at:at + 2] == b"\0\0"), None)
    if key_end is None:
        raise ReportError("a version block key has no terminating zero")
    key = utf16(data[offset + 6:key_end])
    path = key if parent is None else f"{parent}/{key}"

    if kind > 1:
        lines.append(f"version.type {path} {kind}")

    # A text value's length counts 16-bit units, a binary value's bytes.
    value_start = aligned(key_end + 2)
    value_end = value_start + (2 * value_length if kind == 1 else value_length)
    if value_end > block_end:
        raise ReportError(f"the value of {path} does not fit in its block")
    value = data[value_start:value_end]

    if parent is None or not value:
        lines.append(f"version.block {path}")
    if parent is None and value:
        lines += fixed_file_info(value)
    elif kind == 1 and value:
        lines.append(f'version.string {path} "{utf16(value)}"')
    elif value:
        # A list of 16-bit words, as Translation is: a language and a code page each.
        words = [hex_of(w, 4) for (w,) in struct.iter_unpack("<H", value[:len(value) // 2 * 2])]
        if len(value) % 2:
            words.append("(odd length)")
        lines.append(f"version.value {path} {' '.join(words)}")

    child = aligned(value_end)
    while child < block_end:
        child = aligned(child + version_block(data, child, block_end, path, lines))
    return length


def describe_version(data):
    lines = []
    length = version_block(data, 0, len(data), None, lines)
    # Only padding may follow the one VS_VERSIONINFO block.
    if aligned(length) < aligned(len(data)):
        lines.append(f"version.trailing-bytes {len(data) - length}")
    return lines


def describe_manifest(data):
    """One line per element with its path and attributes, in document order,
    and one per piece of text that is not blank."""
    lines, path, text = [], [], []

    def flush_text():
        if "".join(text).strip():
            lines.append(f'manifest.text {"/".join(path)} "{"".join(text).strip()}"')
        text.clear()

    def start(name, attributes):
        flush_text()
        path.append(name)
        pairs = zip(attributes[::2], attributes[1::2])
        lines.append(" ".join([f"manifest.element {'/'.join(path)}"] + [f'{k}="{v}"' for k, v in pairs]))

    def end(name):
        flush_text()
        path.pop()

    parser = xml.parsers.expat.ParserCreate()
    parser.ordered_attributes = True
    parser.StartElementHandler, parser.EndElementHandler = start, end
    parser.CharacterDataHandler = text.append
    try:
        parser.Parse(data, True)
    except (xml.parsers.expat.ExpatError, LookupError) as e:  # LookupError: an unknown encoding
        return [f'manifest.error "{e}"']
    return lines


def resource_id(entry):
    # A number, or a name in quotes.
    return str(entry.id) if entry.name is None else f'"{entry.name}"'


def entries_below(entry):
    # Types hold names, names hold languages, and a language holds the data.
    if not hasattr(entry, "directory"):
        raise ReportError("the resource tree is not three levels deep")
    return entry.directory.entries


def resources(pe):
    """(type, name, language, bytes) of every leaf of the resource tree, in the tree's order."""
    leaves = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        for name in entries_below(kind):
            for language in entries_below(name):
                if not hasattr(language, "data"):
                    raise ReportError("the resource tree is not three levels deep")
                rva, size = language.data.struct.OffsetToData, language.data.struct.Size
                data = pe.get_data(rva, size)
                if len(data) != size:
                    raise ReportError("resource data is not stored in any section")
                leaves.append((kind, name, language, data))
    return leaves


def describe(pe):
    magic = pe.OPTIONAL_HEADER.Magic
    if magic not in (0x10B, 0x20B):
        raise ReportError("unknown optional header magic")
    # The data directories close the optional header, after fields whose width differs.
    directories = 112 if magic == 0x20B else 96
    if directories + 8 * pe.OPTIONAL_HEADER.NumberOfRvaAndSizes > pe.FILE_HEADER.SizeOfOptionalHeader:
        raise ReportError("the data directories overrun the optional header")
    # pefile notes what it could not read in a directory and reads on; for
    # this report that is a broken file. (Its notes on the headers are
    # guesses at packers and the like, and are left out.)
    header_notes = len(pe.get_warnings())
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
                                           pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]],
                              import_dllnames_only=True)
    if len(pe.get_warnings()) > header_notes:
        raise ReportError(pe.get_warnings()[header_notes])

    lines = [f"machine {hex_of(pe.FILE_HEADER.Machine, 4)}",
             f"optional-header {hex_of(magic, 4)}",
             f"subsystem {pe.OPTIONAL_HEADER.Subsystem}"]
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        # pefile's name for a DLL name it cannot read.
        if entry.dll == b"*invalid*":
            raise ReportError("an imported DLL name is not readable")
        lines.append(f"import {entry.dll.decode('latin-1')}")

    leaves = resources(pe)
    for kind, name, language, _ in leaves:
        type_name = pefile.RESOURCE_TYPE.get(kind.id, resource_id(kind))
        lines.append(f"resource {type_name} {resource_id(name)} {hex_of(language.struct.Name, 4)}")
    for kind, _, _, data in leaves:
        if kind.id == VERSION_TYPE:
            lines += describe_version(data)
        elif kind.id == MANIFEST_TYPE:
            lines += describe_manifest(data)
    return lines


def main():
    if len(sys.argv) != 2:
        print("Usage: pe-report.py FILE.exe", file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1], "rb") as file:
            lines = describe(pefile.PE(data=file.read(), fast_load=True))
    except pefile.PEFormatError as e:
        print(f"{sys.argv[1]}: {e.value}", file=sys.stderr)
        return 2
    except (ReportError, OSError) as e:
        print(f"{sys.argv[1]}: {e}", file=sys.stderr)
        return 2
    sys.stdout.reconfigure(encoding="utf-8")
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
