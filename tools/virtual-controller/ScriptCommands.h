#pragma once

#include <string_view>

/** The commands of the virtual controller's scripts, one a line: the word
    that starts the line, what follows it, and what it does. The virtual
    controller's parser and its usage text read this table, and a test holds
    the README's list of commands to it. Plain C++, with neither ALSA nor
    JUCE, so that whatever plays or writes scripts can read it too.
*/
namespace ScriptCommands
{
/** Which command a line is; the parser handles each in one switch, so that
    the compiler names a command it does not handle. */
enum class Id
{
    cc,
    note,
    off,
    program,
    sysex,
    wait,
    rate,
    await,
    hold,
    release,
    unplug,
    plug,
    port,
    from
};

/** One command of the script language. */
struct Command
{
    Id id;
    std::string_view word; // what the line starts with
    std::string_view arguments; // what follows the word; empty where nothing does
    std::string_view what; // what it does, for the usage text
};

/** Every command, in the order the usage text lists them. */
inline constexpr Command all[] = {
    { Id::cc, "cc", "NUMBER VALUE [CHANNEL]", "a controller change (channel 1 to 16, default 1)" },
    { Id::note, "note", "NUMBER VELOCITY [CHANNEL]", "a note-on" },
    { Id::off, "off", "NUMBER [VELOCITY [CHANNEL]]", "a note-off" },
    { Id::program, "program", "NUMBER [CHANNEL]", "a program change" },
    { Id::sysex, "sysex", "HEX_BYTE...", "the bytes as they stand, in one sequencer event: a SysEx, or one part of it (\"F0 7D 01\", then \"02 F7\"); from a sequencer port only, not with --usb" },
    { Id::wait, "wait", "MILLISECONDS", "a pause" },
    { Id::rate, "rate", "MESSAGES_PER_SECOND", "sends no faster than this from now on (0: no limit, the default); held up by more than 5 ms, it goes on at this rate from then, with no burst to catch up" },
    { Id::await, "await", "", "waits until something has subscribed to the port" },
    { Id::hold, "hold", "", "plugs the port in held by an exclusive subscription of its own, so that a reader's subscription to it fails" },
    { Id::release, "release", "", "drops that subscription: the port can be read again" },
    { Id::unplug, "unplug", "", "deletes the port, as pulling the cable would (--usb: unbinds the device)" },
    { Id::plug, "plug", "", "creates it again, under the same port number (--usb: binds it again)" },
    { Id::port, "port", "NAME", "creates a further port with this name and sends from it (--usb: port NUMBER sends from that port of the device)" },
    { Id::from, "from", "NAME", "sends from the first port made with this name again (plug and unplug act on it too)" },
};

/** The command that a line starting with this word is, or nullptr where
    there is none. Any thread. */
constexpr const Command* find (std::string_view word)
{
    for (const auto& command : all)
        if (command.word == word)
            return &command;

    return nullptr;
}
} // namespace ScriptCommands
