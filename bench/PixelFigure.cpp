#include "PixelFigure.h"
#include "BareMirror.h"
#include "ControllerMapping.h"
#include "DamageProbe.h"
#include "MessageLoop.h"
#include "PaintPassWatcher.h"
#include "PanelPalette.h"
#include "SliderScale.h"
#include "Spread.h"
#include "WindowedPanel.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
using Clock = DamageProbe::Clock;
using Kind = ControllerDescription::Kind;

constexpr int faderController = 73; // the horizontal fader
constexpr int faderPositions = 32; // the stream's values: 0, 4, ... 124

void runLoopFor (double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);
    sleepInMessageLoopUntil ([end] { return Clock::now() >= end; });
}

// Where the probe reads, in the window's coordinates (the panel fills the
// window, whose native title bar is the window manager's): a point inside
// each pad's fill, clear of its text and outline, and every pixel of the
// horizontal fader's middle row.
struct Geometry
{
    std::vector<juce::Rectangle<int>> pads;
    std::vector<int> padNotes; // the note that drives each pad
    juce::Rectangle<int> fader;
    std::array<int, 128> faderCentreX {}; // the thumb's centre for each controller value
};

Geometry geometryOf (WindowedPanel& window)
{
    Geometry geometry;
    auto& panel = window.getPanel();

    for (int pad = 0; pad < ControllerDescription::countOf (Kind::pad); ++pad)
    {
        auto* button = panel.getChildComponent (ControlTable::positionOf (Kind::pad, pad));
        geometry.pads.push_back (window.getLocalArea (button, button->getLocalBounds()));

        for (int note = 0; note < 128; ++note)
        {
            const auto meaning = ControllerMapping::interpret (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));

            if (meaning.control == Kind::pad && meaning.index == pad)
                geometry.padNotes.push_back (note);
        }
    }

    auto* slider = dynamic_cast<juce::Slider*> (panel.getChildComponent (ControlTable::positionOf (Kind::horizontalFader, 0)));
    geometry.fader = window.getLocalArea (slider, slider->getLocalBounds());

    for (int value = 0; value < 128; ++value)
    {
        const auto meaning = ControllerMapping::interpret (juce::MidiMessage::controllerEvent (1, faderController, value));
        geometry.faderCentreX[(size_t) value] = geometry.fader.getX() + juce::roundToInt (slider->getPositionOfValue (SliderScale::faderValueFor (meaning.amount)));
    }

    return geometry;
}

std::vector<juce::Point<int>> padPoints (const Geometry& geometry)
{
    std::vector<juce::Point<int>> points;

    for (const auto& pad : geometry.pads)
        points.push_back ({ pad.getX() + 5, pad.getCentreY() });

    return points;
}

std::vector<juce::Point<int>> faderPoints (const Geometry& geometry)
{
    std::vector<juce::Point<int>> points;

    for (int x = geometry.fader.getX(); x < geometry.fader.getRight(); ++x)
        points.push_back ({ x, geometry.fader.getCentreY() });

    return points;
}

// How far a pixel is from a colour, as the sum of the squared differences of
// its three channels.
int distance (juce::uint32 pixel, juce::Colour colour)
{
    const auto red = (int) ((pixel >> 16) & 0xff) - colour.getRed();
    const auto green = (int) ((pixel >> 8) & 0xff) - colour.getGreen();
    const auto blue = (int) (pixel & 0xff) - colour.getBlue();
    return red * red + green * green + blue * blue;
}

// A pad's look in the pixels, by the palette's colour it is nearest however
// the look and feel shades it: 1 pressed, 0 released (reported), -1 the
// reset's unreported colour.
int padLook (juce::uint32 pixel)
{
    const auto toPressed = distance (pixel, PanelPalette::pressed());
    const auto toReported = distance (pixel, PanelPalette::reported());

    if (distance (pixel, PanelPalette::unreported()) < std::min (toPressed, toReported))
        return -1;

    return toPressed < toReported ? 1 : 0;
}

// The fader's look: which of the stream's positions the reported thumb is
// nearest, from the middle of its pixels on the row; -1 if none shows.
int faderLook (const std::vector<juce::uint32>& row, const Geometry& geometry)
{
    int first = -1, last = -1;

    for (size_t i = 0; i < row.size(); ++i)
    {
        const auto pixel = row[i];
        const auto red = (int) ((pixel >> 16) & 0xff) - PanelPalette::reported().getRed();
        const auto green = (int) ((pixel >> 8) & 0xff) - PanelPalette::reported().getGreen();
        const auto blue = (int) (pixel & 0xff) - PanelPalette::reported().getBlue();

        if (std::abs (red) < 0x18 && std::abs (green) < 0x20 && std::abs (blue) < 0x18)
        {
            first = first < 0 ? (int) i : first;
            last = (int) i;
        }
    }

    if (first < 0)
        return -1;

    const auto centre = geometry.fader.getX() + (first + last) / 2;
    int nearest = 0;

    for (int position = 1; position < faderPositions; ++position)
        if (std::abs (geometry.faderCentreX[(size_t) (4 * position)] - centre) < std::abs (geometry.faderCentreX[(size_t) (4 * nearest)] - centre))
            nearest = position;

    return nearest;
}

// One message of a stream: the control it drives (a pad, or the fader as 0)
// and the look it asks that control for.
struct Step
{
    juce::MidiMessage message;
    int control = 0, look = 0;
};

std::vector<Step> padStream (const Geometry& geometry, int count)
{
    std::vector<Step> steps;
    const auto pads = (int) geometry.padNotes.size();

    for (int i = 0; i < count; ++i)
    {
        const auto pad = i % pads;
        const auto press = (i / pads) % 2 == 0;
        const auto note = geometry.padNotes[(size_t) pad];
        steps.push_back ({ press ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note), pad, press ? 1 : 0 });
    }

    return steps;
}

std::vector<Step> faderStream (int count)
{
    std::vector<Step> steps;

    for (int i = 0; i < count; ++i)
        steps.push_back ({ juce::MidiMessage::controllerEvent (1, faderController, 4 * (i % faderPositions)), 0, i % faderPositions });

    return steps;
}

// What one stream showed: the milliseconds from each message's callback to
// the first report of pixels showing what it asked for, and how many were
// overtaken by a later message before their pixels ever showed.
struct Shown
{
    std::vector<double> latencies; // sorted
    int overtaken = 0;
    int reports = 0, unreadable = 0; // reports of damage read back, and those that could not be
    std::vector<double> frameIntervals; // between consecutive reports, sorted
    // Of each latency: from the callback to the end of the last paint pass
    // before the pixels showed, and from there to the report; sorted. That
    // splits a message's way to the pixels into JUCE's part up to its paint
    // (the hand-off, the wait for the frame timer, the paint) and what comes
    // after it (the image's way to the X server and the damage report).
    std::vector<double> toPaintEnd, paintEndToPixels;
};

Shown playAndWatch (juce::Component& window, std::vector<Clock::time_point>& paintEnds, juce::MidiInputCallback& callback, const std::vector<Step>& steps, const std::vector<Step>& leadIn, const std::vector<juce::Point<int>>& points, const std::function<std::vector<int> (const DamageProbe::Frame&)>& looks, int perSecond)
{
    // The lead-in leaves every control the stream drives in the look its
    // first message for it changes.
    for (const auto& step : leadIn)
        callback.handleIncomingMidiMessage (nullptr, step.message);

    runLoopFor (0.5);

    DamageProbe probe;
    probe.start ((unsigned long) (juce::pointer_sized_int) window.getPeer()->getNativeHandle(), points);
    runLoopFor (0.2);
    paintEnds.clear();

    std::vector<Clock::time_point> sent (steps.size());
    std::atomic<bool> done { false };
    std::thread midiThread ([&] {
        const auto start = Clock::now();

        for (size_t i = 0; i < steps.size(); ++i)
        {
            std::this_thread::sleep_until (start + std::chrono::nanoseconds ((long long) (1e9 * (double) i / perSecond)));
            sent[i] = Clock::now();
            callback.handleIncomingMidiMessage (nullptr, steps[i].message);
        }

        done = true;
    });

    sleepInMessageLoopUntil ([&] { return done.load(); });
    runLoopFor (0.3);
    midiThread.join();
    const auto frames = probe.stop();

    Shown shown;
    shown.reports = (int) frames.size();
    shown.unreadable = probe.unreadableReports();
    std::vector<std::vector<int>> frameLooks;

    for (const auto& frame : frames)
        frameLooks.push_back (looks (frame));

    for (size_t f = 1; f < frames.size(); ++f)
        shown.frameIntervals.push_back (std::chrono::duration<double, std::milli> (frames[f].reported - frames[f - 1].reported).count());

    for (size_t i = 0; i < steps.size(); ++i)
    {
        // Until the next message that asks the same control for the same
        // look, a report showing that look can only be this message's.
        auto until = Clock::time_point::max();

        for (size_t j = i + 1; j < steps.size(); ++j)
        {
            if (steps[j].control == steps[i].control && steps[j].look == steps[i].look)
            {
                until = sent[j];
                break;
            }
        }

        const auto first = std::lower_bound (frames.begin(), frames.end(), sent[i], [] (const DamageProbe::Frame& frame, Clock::time_point t) { return frame.reported < t; });
        bool found = false;

        for (auto frame = first; frame != frames.end() && frame->reported < until; ++frame)
        {
            if (frameLooks[(size_t) (frame - frames.begin())][(size_t) steps[i].control] == steps[i].look)
            {
                shown.latencies.push_back (std::chrono::duration<double, std::milli> (frame->reported - sent[i]).count());
                found = true;

                // The paint that showed it: the last to end before the report.
                const auto after = std::upper_bound (paintEnds.begin(), paintEnds.end(), frame->reported);

                if (after != paintEnds.begin() && *(after - 1) >= sent[i])
                {
                    shown.toPaintEnd.push_back (std::chrono::duration<double, std::milli> (*(after - 1) - sent[i]).count());
                    shown.paintEndToPixels.push_back (std::chrono::duration<double, std::milli> (frame->reported - *(after - 1)).count());
                }

                break;
            }
        }

        shown.overtaken += found ? 0 : 1;
    }

    std::sort (shown.latencies.begin(), shown.latencies.end());
    std::sort (shown.frameIntervals.begin(), shown.frameIntervals.end());
    std::sort (shown.toPaintEnd.begin(), shown.toPaintEnd.end());
    std::sort (shown.paintEndToPixels.begin(), shown.paintEndToPixels.end());
    return shown;
}

// The two parts at their medians and p99s: "to the paint's end, on to the pixels".
juce::String parts (const Shown& shown)
{
    if (shown.toPaintEnd.empty())
        return "no paint before the pixels";

    const auto of = [] (const std::vector<double>& times) {
        return Spread::number (Spread::percentile (times, 0.5), 1) + " / " + Spread::number (Spread::percentile (times, 0.99), 1);
    };
    return of (shown.toPaintEnd) + ", then " + of (shown.paintEndToPixels);
}

juce::String summary (const Shown& shown)
{
    if (shown.latencies.empty())
        return "nothing showed (" + juce::String (shown.reports) + " reports read back, " + juce::String (shown.unreadable) + " unreadable)";

    return Spread::number (Spread::percentile (shown.latencies, 0.5), 1) + " / " + Spread::number (Spread::percentile (shown.latencies, 0.99), 1) + " / "
           + Spread::number (shown.latencies.back(), 1) + " (" + juce::String (shown.overtaken) + " overtaken)";
}

// JUCE on Linux paints at a timer of the display's refresh rate, 100 Hz
// where the display reports none (Xvfb).
double frameMilliseconds()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto hz = display != nullptr ? juce::roundToInt (display->verticalFrequencyHz.value_or (0.0)) : 0;
    return 1000.0 / (hz != 0 ? hz : 100);
}
} // namespace

void PixelFigure::measure (ResultTable& table, bool tiny)
{
    if (const auto problem = DamageProbe().problem(); problem.isNotEmpty())
    {
        table.add ("MIDI to pixels", "not measured: " + problem, "");
        return;
    }

    WindowedPanel panelWindow;
    runLoopFor (1.0);
    const auto geometry = geometryOf (panelWindow);

    // The bare component in a window of the same kind and size, its cells
    // and thumb where the panel has its pads and fader.
    BareMirror::Thumb thumb { geometry.fader, faderController, geometry.faderCentreX };
    std::vector<BareMirror::Cell> cells;

    for (size_t pad = 0; pad < geometry.pads.size(); ++pad)
        cells.push_back ({ geometry.pads[pad], geometry.padNotes[pad] });

    BareMirror mirror (panelWindow.getPanel().getLocalBounds(), cells, thumb);
    juce::DocumentWindow bareWindow ("Bare JUCE component", PanelPalette::background(), juce::DocumentWindow::allButtons);
    bareWindow.setUsingNativeTitleBar (true);
    bareWindow.setContentNonOwned (&mirror, true);

    // Beside the panel's, both shown throughout: showing and hiding them by
    // turns leaves JUCE asking the X server about window-manager frames that
    // have gone, an X error that ends the process. Each is read back alone.
    bareWindow.setTopLeftPosition (panelWindow.getRight() + 40, 0);
    bareWindow.setVisible (true);
    // When each of the two windows' paint passes ended.
    std::vector<Clock::time_point> panelPaintEnds, barePaintEnds;
    PaintPassWatcher panelPaints (panelWindow.getPanel(), [&] { panelPaintEnds.push_back (Clock::now()); });
    PaintPassWatcher barePaints (mirror, [&] { barePaintEnds.push_back (Clock::now()); });
    runLoopFor (1.0);

    const auto frameLength = frameMilliseconds();
    const auto target = "p99 at most " + Spread::number (frameLength + 2.0, 1) + " (one frame + 2 ms)";
    table.add ("MIDI to pixels: JUCE's frame on this display (its vertical-blank timer), milliseconds", Spread::number (frameLength, 1));

    struct Stream
    {
        juce::String name;
        std::vector<juce::Point<int>> points;
        std::function<std::vector<int> (const DamageProbe::Frame&)> looks;
        std::function<std::vector<Step> (int)> stream;
        std::vector<Step> leadIn;
    };

    const auto pads = (int) geometry.pads.size();
    const auto padLooks = [] (const DamageProbe::Frame& frame) {
        std::vector<int> looks;

        for (auto pixel : frame.pixels)
            looks.push_back (padLook (pixel));

        return looks;
    };
    const auto faderLooks = [&geometry] (const DamageProbe::Frame& frame) { return std::vector<int> { faderLook (frame.pixels, geometry) }; };

    std::vector<Stream> kinds (2);
    kinds[0] = { "pads (colour)", padPoints (geometry), padLooks, [&geometry] (int count) { return padStream (geometry, count); }, {} };
    kinds[1] = { "fader (position)", faderPoints (geometry), faderLooks, faderStream, {} };

    // The fader's lead-in puts it at the stream's last position.
    kinds[1].leadIn.push_back ({ juce::MidiMessage::controllerEvent (1, faderController, 4 * (faderPositions - 1)), 0, faderPositions - 1 });

    // The pads' lead-in: a press and a release of each, so each shows released and green.
    for (int pad = 0; pad < pads; ++pad)
    {
        kinds[0].leadIn.push_back ({ juce::MidiMessage::noteOn (1, geometry.padNotes[(size_t) pad], (juce::uint8) 100), pad, 1 });
        kinds[0].leadIn.push_back ({ juce::MidiMessage::noteOff (1, geometry.padNotes[(size_t) pad]), pad, 0 });
    }

    for (auto& kind : kinds)
    {
        for (auto perSecond : { 10, 100, 1000 })
        {
            const auto seconds = tiny ? (perSecond == 10 ? 1.0 : 0.3) : (perSecond == 1000 ? 5.0 : 10.0);
            const auto steps = kind.stream ((int) (perSecond * seconds));
            Shown app, bare;

            // The panel, then the bare component.
            app = playAndWatch (panelWindow, panelPaintEnds, panelWindow.getPanel(), steps, kind.leadIn, kind.points, kind.looks, perSecond);
            bare = playAndWatch (bareWindow, barePaintEnds, mirror, steps, kind.leadIn, kind.points, kind.looks, perSecond);

            const auto prefix = "MIDI to pixels, " + kind.name + " at " + juce::String (perSecond) + " a second, ";
            table.add (prefix + "the panel, p50 / p99 / maximum ms", summary (app), target);
            table.add (prefix + "a bare JUCE component, p50 / p99 / maximum ms", summary (bare));

            if (! app.latencies.empty() && ! bare.latencies.empty())
                table.add (prefix + "the panel's p99 over the bare component's",
                           Spread::number (Spread::percentile (app.latencies, 0.99) / Spread::percentile (bare.latencies, 0.99), 2),
                           "at most 1.1");

            table.add (prefix + "from the callback to the end of the paint that showed it, then on to the pixels, p50 / p99 ms: the panel; the bare component",
                       parts (app) + "; " + parts (bare));

            if (perSecond == 1000 && ! app.frameIntervals.empty())
                table.add (prefix + "the panel's reports of new pixels, median interval ms", Spread::number (Spread::percentile (app.frameIntervals, 0.5), 1));
        }
    }

    bareWindow.clearContentComponent();
}
