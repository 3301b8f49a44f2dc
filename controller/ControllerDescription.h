#pragma once

/** The controller as the tool knows it: the kinds of control it has, how many
    of each, which of them are shown, the controller and note numbers that
    drive them, and what a fader's and an encoder's values mean, all in the
    device's own units (controller numbers, notes, values 0 to 127, steps).
    The panel builds its controls from this, the mapping reads messages
    through it, and the tests name controls through it; nothing else writes
    these facts down. Constants only: any thread. */
namespace ControllerDescription
{
/** The controller's name: that of its MIDI input, or of the sequencer client
    that owns its ports. The watch looks for it; the programs that stand in
    for the device take it. */
constexpr const char* name = "varnelo";

/** The kinds of control, in the order the panel builds them; the controls of
    a kind are numbered from 0, left to right and top to bottom. */
enum class Kind
{
    pad, // pads 1 to 16, in rows of four
    ccButton, // cc1 to cc16; cc9 to cc16 are never shown nor driven
    bracketButton, // the four [O] buttons, above the encoders
    encoder, // the four endless encoders
    zeroButton, // (0)
    horizontalFader,
    verticalFader,
    none // no control: what a message that drives nothing names
};

struct KindOfControl
{
    Kind kind;
    int count; // how many the panel holds
    int shown; // how many of them it lays out and messages drive: the first ones
};

/** Every kind of control, in the order the panel builds them. */
constexpr KindOfControl kinds[] = {
    { Kind::pad, 16, 16 },
    { Kind::ccButton, 16, 8 },
    { Kind::bracketButton, 4, 4 },
    { Kind::encoder, 4, 4 },
    { Kind::zeroButton, 1, 1 },
    { Kind::horizontalFader, 1, 1 },
    { Kind::verticalFader, 1, 1 },
};

/** How many controls of this kind the panel holds. */
constexpr int countOf (Kind kind)
{
    for (const auto& k : kinds)
        if (k.kind == kind)
            return k.count;

    return 0;
}

/** How many controls of this kind are shown and driven by messages: the first ones. */
constexpr int shownOf (Kind kind)
{
    for (const auto& k : kinds)
        if (k.kind == kind)
            return k.shown;

    return 0;
}

/** Where a control comes among all of them, kinds in the order above. */
constexpr int positionOf (Kind kind, int index)
{
    int position = 0;

    for (const auto& k : kinds)
    {
        if (k.kind == kind)
            return position + index;

        position += k.count;
    }

    return -1;
}

/** How many controls there are in all, and how many of them are shown. */
constexpr int controlCount = [] {
    int count = 0;

    for (const auto& k : kinds)
        count += k.count;

    return count;
}();

constexpr int shownControlCount = [] {
    int shown = 0;

    for (const auto& k : kinds)
        shown += k.shown;

    return shown;
}();

//==============================================================================
/** Controller numbers first to last drive the controls of a kind from firstIndex on. */
struct ControllerRange
{
    int first, last;
    Kind kind;
    int firstIndex;
};

/** The controller numbers the device sends; every other number drives nothing. */
constexpr ControllerRange controllerRanges[] = {
    { 30, 36, Kind::ccButton, 0 }, // cc1 to cc7
    { 37, 37, Kind::zeroButton, 0 },
    { 39, 42, Kind::bracketButton, 0 },
    { 43, 43, Kind::ccButton, 7 }, // cc8
    { 73, 73, Kind::horizontalFader, 0 },
    { 74, 74, Kind::verticalFader, 0 },
    { 75, 78, Kind::encoder, 0 },
};

/** Notes first to last drive the pads from firstPad on. */
struct NoteRange
{
    int first, last;
    int firstPad;
};

/** The pads' notes, by rows of four: the highest notes on the top row. */
constexpr NoteRange padNoteRanges[] = {
    { 64, 67, 0 }, // pads 1 to 4
    { 60, 63, 4 }, // pads 5 to 8
    { 56, 59, 8 }, // pads 9 to 12
    { 52, 55, 12 }, // pads 13 to 16
};

/** A controller's values run from 0 to this. */
constexpr int maximumValue = 127;

/** The controller value that presses a button or steps an encoder up; every
    other value releases or steps down. A fader's value is absolute: the
    device sends 0 at its right (or top) end. */
constexpr int pressedValue = 127;
} // namespace ControllerDescription
