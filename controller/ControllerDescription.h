#pragma once

/** The controller as the tool knows it: the kinds of control it has, how
    many of each, what their values mean, the controller and note numbers
    that drive them, all in the device's own units (controller numbers,
    notes, values 0 to 127, steps). The mapping reads messages through it,
    whatever shows the controls takes their kinds and counts from it, and
    the tests name controls through it; nothing else writes these facts
    down. Constants only: any thread. */
namespace ControllerDescription
{
/** The controller's name: that of its MIDI input, or of the sequencer client
    that owns its ports. The watch looks for it; the programs that stand in
    for the device take it. */
constexpr const char* name = "varnelo";

/** The kinds of control the device has, each with its row in kinds below;
    the controls of a kind are numbered from 0, left to right and top to
    bottom. */
enum class Kind
{
    pad,
    ccButton,
    bracketButton, // the [O] buttons, above the encoders
    encoder, // endless
    zeroButton, // (0)
    horizontalFader,
    verticalFader,
    none // no control: what a message that drives nothing names
};

/** What the values that drive a kind of control mean. */
enum class Reading
{
    button, // pressedValue (or a note-on) presses, anything else releases
    fader, // absolute: where the fader stands
    encoder // relative: pressedValue steps up, anything else down
};

struct KindOfControl
{
    Kind kind;
    int count; // how many of them the device has
    Reading reading;
};

/** Every kind of control, one row each, in the order of Kind. */
constexpr KindOfControl kinds[] = {
    { Kind::pad, 16, Reading::button },
    { Kind::ccButton, 8, Reading::button },
    { Kind::bracketButton, 4, Reading::button },
    { Kind::encoder, 4, Reading::encoder },
    { Kind::zeroButton, 1, Reading::button },
    { Kind::horizontalFader, 1, Reading::fader },
    { Kind::verticalFader, 1, Reading::fader },
};

/** How many kinds there are; a kind's number (its value as an int) is its row's index. */
constexpr int kindCount = (int) (sizeof (kinds) / sizeof (kinds[0]));

/** True if the kinds' rows come in the order of Kind, one for each kind but none. */
constexpr bool kindsFollowTheirOrder()
{
    for (int i = 0; i < kindCount; ++i)
        if ((int) kinds[i].kind != i)
            return false;

    return kindCount == (int) Kind::none;
}

static_assert (kindsFollowTheirOrder(), "each kind of control has one row, in the order of Kind");

/** The row of a kind; not for Kind::none, which has none. */
constexpr const KindOfControl& kindOf (Kind kind) { return kinds[(int) kind]; }

/** How many controls of this kind the device has. */
constexpr int countOf (Kind kind) { return kind == Kind::none ? 0 : kindOf (kind).count; }

/** How many controls the device has in all. */
constexpr int totalCount = [] {
    int count = 0;

    for (const auto& k : kinds)
        count += k.count;

    return count;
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

/** True if every controller and note range drives controls the device has. */
constexpr bool rangesStayWithinTheirKinds()
{
    for (const auto& range : controllerRanges)
        if (range.kind == Kind::none || range.firstIndex < 0 || range.firstIndex + range.last - range.first >= countOf (range.kind))
            return false;

    for (const auto& range : padNoteRanges)
        if (range.firstPad < 0 || range.firstPad + range.last - range.first >= countOf (Kind::pad))
            return false;

    return true;
}

static_assert (rangesStayWithinTheirKinds(), "a range drives only controls the device has");

/** A controller's values run from 0 to this. */
constexpr int maximumValue = 127;

/** The controller value that presses a button or steps an encoder up; every
    other value releases or steps down. A fader's value is absolute: the
    device sends 0 at its right (or top) end. */
constexpr int pressedValue = 127;
} // namespace ControllerDescription
