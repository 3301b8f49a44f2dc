// The real app in a real window under Xvfb, driven by the virtual controller
// through the sequencer, and looked at through screenshots.
#include "ChildProcess.h"
#include "ControllerProbe.h"
#include "DisplaySession.h"
#include "MainComponent.h"
#include "PanelControls.h"
#include "VirtualControllerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace
{
// Starts the app, or a command that runs it. With a log, what it prints goes
// to that file, so that a sanitizer's report can be shown without a read
// that waits for whoever holds a pipe; without one, nowhere. Throws where it
// cannot be started.
std::unique_ptr<ChildProcess> startApp (const juce::TemporaryFile* log = nullptr, const juce::StringArray& command = { VARNELO_APP })
{
    ChildProcess::Options options;

    for (const auto& word : command)
        options.command.push_back (word.toStdString());

    if (log != nullptr)
    {
        options.output = ChildProcess::Stream::file;
        options.outputFile = log->getFile().getFullPathName().toStdString();
        options.errors = ChildProcess::Errors::withOutput;
    }

    return std::make_unique<ChildProcess> (options);
}

// Where the panel's controls lie, and where a slider draws its thumb for a
// value, taken from a panel of the app's own size.
struct PanelGeometry
{
    PanelGeometry()
    {
        MainComponent panel;
        PanelControls controls (panel);

        for (auto& [name, control] : controls.all())
            bounds[name] = control->getBounds();

        for (auto* slider : { controls.horizontal, controls.vertical })
            for (int step = 0; step <= 1000; ++step)
                linearPositions[slider == controls.horizontal ? "horizontal" : "vertical"].push_back (slider->getPositionOfValue (step / 100.0));

        rotary = controls.encoders[0]->getRotaryParameters();
    }

    // The thumb's centre in panel coordinates.
    juce::Point<int> thumbCentre (const juce::String& name, double value) const
    {
        const auto area = bounds.at (name);

        if (name.startsWith ("encoder"))
        {
            // As the standard look draws a rotary thumb: on an arc inside the
            // knob's area less 10 pixels all round.
            const auto inner = area.toFloat().reduced (10.0f);
            const auto radius = juce::jmin (inner.getWidth(), inner.getHeight()) / 2.0f;
            const auto lineWidth = juce::jmin (8.0f, radius * 0.5f);
            const auto arcRadius = radius - lineWidth * 0.5f;
            const auto angle = rotary.startAngleRadians + (float) (value / 10.0) * (rotary.endAngleRadians - rotary.startAngleRadians);
            return juce::Point<float> (inner.getCentreX() + arcRadius * std::cos (angle - juce::MathConstants<float>::halfPi),
                                       inner.getCentreY() + arcRadius * std::sin (angle - juce::MathConstants<float>::halfPi))
                .roundToInt();
        }

        const auto position = (int) std::round (linearPositions.at (name)[(size_t) std::round (value * 100.0)]);
        return name == "horizontal" ? juce::Point<int> (area.getX() + position, area.getCentreY())
                                    : juce::Point<int> (area.getCentreX(), area.getY() + position);
    }

    std::map<juce::String, juce::Rectangle<int>> bounds;
    std::map<juce::String, std::vector<float>> linearPositions;
    juce::Slider::RotaryParameters rotary;
};

// The fill the standard look draws for a button of this colour, held or not.
juce::Colour drawnFill (juce::Colour colour, bool held)
{
    const auto base = colour.withMultipliedSaturation (0.9f);
    return held ? base.contrasting (0.2f) : base;
}

bool isNear (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 4 && std::abs (a.getGreen() - b.getGreen()) <= 4 && std::abs (a.getBlue() - b.getBlue()) <= 4;
}

juce::String describe (juce::Colour c) { return "#" + c.toDisplayString (false); }

struct Expected
{
    juce::Colour colour;
    bool held = false;
    double value = 0.0;
};

// Checks every mirrored control of the window in the screenshot: its colour
// at its place, and for sliders the thumb where the value puts it.
void expectWindowShows (const juce::Image& screen, juce::Point<int> origin, const PanelGeometry& geometry, const std::map<juce::String, Expected>& expected)
{
    for (auto& [name, want] : expected)
    {
        SCOPED_TRACE (name);
        const auto area = geometry.bounds.at (name) + origin;

        if (name == "horizontal" || name == "vertical" || name.startsWith ("encoder"))
        {
            const auto centre = geometry.thumbCentre (name, want.value) + origin;
            const auto atValue = screen.getPixelAt (centre.x, centre.y);
            EXPECT_TRUE (isNear (atValue, want.colour)) << "thumb at " << centre.toString() << " shows " << describe (atValue) << ", expected " << describe (want.colour);

            // Away from zero, the thumb must have left the zero position.
            if (want.value > 2.0)
            {
                const auto atZero = geometry.thumbCentre (name, 0.0) + origin;
                EXPECT_FALSE (isNear (screen.getPixelAt (atZero.x, atZero.y), want.colour)) << "a thumb is still at zero";
            }
        }
        else
        {
            // Just inside the top edge, clear of the text and the rounded corners.
            const auto sample = screen.getPixelAt (area.getCentreX(), area.getY() + 4);
            const auto fill = drawnFill (want.colour, want.held);
            EXPECT_TRUE (isNear (sample, fill)) << "shows " << describe (sample) << ", expected " << describe (fill);
        }
    }
}

// Every control the window shows, dark red.
std::map<juce::String, Expected> allDarkRed()
{
    std::map<juce::String, Expected> expected;

    for (const auto& kind : ControllerDescription::kinds)
        for (int i = 0; i < kind.count; ++i)
            expected[PanelControls::nameOf (kind.kind, i)] = { juce::Colours::darkred };

    return expected;
}

// True if some pixel of the area differs from its top-left pixel.
bool hasDrawing (const juce::Image& screen, juce::Rectangle<int> area)
{
    const auto background = screen.getPixelAt (area.getX(), area.getY());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! isNear (screen.getPixelAt (x, y), background))
                return true;

    return false;
}

// The app's one window, once it has settled (the tests' only app window on their display).
juce::String waitForAppWindow (const juce::StringArray& except = {})
{
    return DisplaySession::waitForAppWindow (0, except);
}

// The screen once the window has painted and stopped changing (under
// emulation a first paint can take seconds, and the window manager may still
// move the window), with where the window's own area is then. The pointer is
// parked where it highlights nothing.
struct SettledScreen
{
    juce::Image screen;
    juce::Point<int> origin;
};

SettledScreen settledScreenshot (DisplaySession& display, const juce::String& window)
{
    DisplaySession::run ({ "xdotool", "mousemove", "5", "5" });
    SettledScreen previous, now;

    auto unchanged = [&] {
        if (! previous.screen.isValid() || previous.origin != now.origin)
            return false;

        for (int y = now.origin.y; y < now.origin.y + 600; ++y)
            for (int x = now.origin.x; x < now.origin.x + 800; ++x)
                if (now.screen.getPixelAt (x, y) != previous.screen.getPixelAt (x, y))
                    return false;

        return true;
    };

    runMessageLoopUntil ([&] {
        previous = now;
        now.origin = DisplaySession::windowOrigin (window);
        now.screen = display.screenshot();
        return hasDrawing (now.screen, { now.origin.x, now.origin.y, 800, 60 }) && unchanged();
    },
                         60000);
    return now;
}

void saveForReadme (const juce::Image& screen, juce::Rectangle<int> window)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VARNELO_SCREENSHOT_DIR", {});

    if (folder.isEmpty())
        return;

    juce::FileOutputStream out (juce::File (folder).getChildFile ("window.png"));
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (screen.getClippedImage (window), out);
}
} // namespace

TEST (AppSession, TheWindowMirrorsAScriptedSessionAndRestarts)
{
    // Taken before the display exists, so this process never connects to it.
    const PanelGeometry geometry;
    DisplaySession display;
    ASSERT_TRUE (display.isRunning());

    VirtualControllerProcess controller;
    ASSERT_TRUE (controller.waitForOutput ("created 'varnelo'"));

    const auto app = startApp();
    const auto window = waitForAppWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "no Varnelo-QA window";
    EXPECT_EQ (DisplaySession::windowSize (window), juce::Point<int> (800, 600));

    // Right after start: every mirrored control dark red at its place; "#" and
    // the label keep their own colours, and the label is empty.
    {
        const auto [screen, origin] = settledScreenshot (display, window);
        expectWindowShows (screen, origin, geometry, allDarkRed());

        const auto restart = geometry.bounds.at ("restart") + origin;
        const auto restartFill = screen.getPixelAt (restart.getCentreX(), restart.getY() + 4);
        const auto standardFill = drawnFill (juce::LookAndFeel_V4().findColour (juce::TextButton::buttonColourId), false);
        EXPECT_TRUE (isNear (restartFill, standardFill)) << "# shows " << describe (restartFill);
        EXPECT_TRUE (hasDrawing (screen, restart.reduced (2, 30))) << "# shows no label";
        EXPECT_FALSE (hasDrawing (screen, geometry.bounds.at ("label") + origin)) << "the label shows something before any message";
    }

    // A tester's session: presses held and released, faders, encoders.
    std::string steps;
    for (int i = 0; i < 50; ++i)
        steps += "cc 75 127\n";
    for (int i = 0; i < 100; ++i)
        steps += "cc 78 127\n";

    controller.send ("await\n"
                     "cc 30 127\n"
                     "cc 31 127\ncc 31 0\n"
                     "cc 37 127\n"
                     "cc 39 127\ncc 39 0\n"
                     "cc 43 127\ncc 43 5\n"
                     "note 64 100\n"
                     "note 65 100\noff 65\n"
                     "note 52 90\nnote 52 0\n"
                     "cc 73 64\n"
                     "cc 74 0\n"
                     + steps + "cc 127 5");
    ASSERT_TRUE (controller.waitForOutput ("sent cc 127 5", 60000)) << controller.output();

    auto expected = allDarkRed();
    expected["cc1"] = { juce::Colours::greenyellow, true };
    expected["cc2"] = { juce::Colours::forestgreen };
    expected["zero"] = { juce::Colours::greenyellow, true };
    expected["bracket1"] = { juce::Colours::forestgreen };
    expected["cc8"] = { juce::Colours::forestgreen };
    expected["pad1"] = { juce::Colours::greenyellow, true };
    expected["pad2"] = { juce::Colours::forestgreen };
    expected["pad13"] = { juce::Colours::forestgreen };
    expected["horizontal"] = { juce::Colours::forestgreen, false, 4.960629921259843 };
    expected["vertical"] = { juce::Colours::forestgreen, false, 10.0 };
    expected["encoder1"] = { juce::Colours::forestgreen, false, 2.5 };
    expected["encoder4"] = { juce::Colours::forestgreen, false, 5.0 };

    {
        const auto [screen, origin] = settledScreenshot (display, window);
        expectWindowShows (screen, origin, geometry, expected);
        EXPECT_TRUE (hasDrawing (screen, geometry.bounds.at ("label") + origin)) << "the label shows no text";
        saveForReadme (screen, { origin.x, origin.y, 800, 600 });

        // "#": a new process with its own window, and the old one exits with 0.
        DisplaySession::clickAt ((geometry.bounds.at ("restart") + origin).getCentre());
    }

    const auto appStatus = app->waitForExit (60000);
    ASSERT_TRUE (appStatus.has_value()) << "the old instance did not end";
    EXPECT_EQ (*appStatus, 0);

    const auto newWindow = waitForAppWindow ({ window });
    ASSERT_TRUE (newWindow.isNotEmpty()) << "no new Varnelo-QA window";
    const auto newPid = DisplaySession::pidOfWindow (newWindow);
    EXPECT_GT (newPid, 0);

    // The new instance starts dark red, and hears the controller that is still there.
    {
        const auto [screen, origin] = settledScreenshot (display, newWindow);
        expectWindowShows (screen, origin, geometry, allDarkRed());
    }

    controller.send ("cc 30 127\ncc 30 0\ncc 127 6");
    ASSERT_TRUE (controller.waitForOutput ("sent cc 127 6"));
    auto afterRestart = allDarkRed();
    afterRestart["cc1"] = { juce::Colours::forestgreen };
    {
        const auto [screen, origin] = settledScreenshot (display, newWindow);
        expectWindowShows (screen, origin, geometry, afterRestart);
    }

    DisplaySession::run ({ "wmctrl", "-i", "-c", newWindow });
    EXPECT_TRUE (runMessageLoopUntil ([newPid] { return kill (newPid, 0) != 0; }, 30000)) << "the new instance did not close";
}

namespace
{
// Waits until the app has opened the controller's input, so that the flood reaches it.
bool appListensToTheController()
{
    return runMessageLoopUntil ([] { return toolHasControllerPort(); }, 60000);
}

// The flood for a moment longer, with the message loop of this process running.
void letTheFloodRun()
{
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    runMessageLoopUntil ([end] { return juce::Time::getMillisecondCounter() >= end; });
}
} // namespace

// Closing the window while the real sequencer floods the app: the app ends
// by its normal quit path with exit code 0 (a sanitizer report would change
// it), while its MIDI thread is still delivering.
TEST (AppSession, ClosingTheWindowDuringAFloodExitsWithZero)
{
    DisplaySession display;
    ASSERT_TRUE (display.isRunning());

    VirtualControllerProcess controller ({ "--quiet" });
    ControllerFlood flood (controller, floodBlock());

    const juce::TemporaryFile log;
    const auto app = startApp (&log);
    const auto window = waitForAppWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "no Varnelo-QA window";
    ASSERT_TRUE (appListensToTheController());
    letTheFloodRun();

    DisplaySession::run ({ "wmctrl", "-i", "-c", window });
    const auto appStatus = app->waitForExit (60000);
    ASSERT_TRUE (appStatus.has_value()) << "the app did not end after its window was closed";
    EXPECT_EQ (*appStatus, 0) << log.getFile().loadFileAsString();
}

// "#" while the real sequencer floods the app: the new process comes up with
// its window, and both the old one and, when its window is closed, the new
// one exit with 0. This process adopts the new one once the old has gone, so
// it can read the new one's exit status too.
TEST (AppSession, RestartDuringAFloodHandsOverCleanly)
{
    const PanelGeometry geometry;
    DisplaySession display;
    ASSERT_TRUE (display.isRunning());

    VirtualControllerProcess controller ({ "--quiet" });
    ControllerFlood flood (controller, floodBlock());

    ASSERT_EQ (prctl (PR_SET_CHILD_SUBREAPER, 1), 0);
    // Not kept: the new instance inherits the old one's output, and would
    // hold a pipe open that nobody reads any more.
    const auto app = startApp();
    const auto window = waitForAppWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "no Varnelo-QA window";
    const auto oldPid = DisplaySession::pidOfWindow (window);
    ASSERT_TRUE (appListensToTheController());
    letTheFloodRun();

    DisplaySession::clickAt ((geometry.bounds.at ("restart") + DisplaySession::windowOrigin (window)).getCentre());
    const auto appStatus = app->waitForExit (60000);
    ASSERT_TRUE (appStatus.has_value()) << "the old instance did not end";
    EXPECT_EQ (*appStatus, 0);

    const auto newWindow = waitForAppWindow ({ window });
    ASSERT_TRUE (newWindow.isNotEmpty()) << "no new Varnelo-QA window";
    const auto newPid = DisplaySession::pidOfWindow (newWindow);
    EXPECT_NE (newPid, oldPid);
    ASSERT_TRUE (appListensToTheController());
    letTheFloodRun();

    DisplaySession::run ({ "wmctrl", "-i", "-c", newWindow });
    int status = -1;
    auto reaped = false;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return reaped = waitpid (newPid, &status, WNOHANG) == newPid; }, 60000))
        << "the new instance did not end after its window was closed";
    EXPECT_TRUE (reaped && WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the new instance ended with status " << status;
    prctl (PR_SET_CHILD_SUBREAPER, 0);
}

namespace
{
// What strace saw the tool itself do to files: every file it opened for
// writing, created, renamed, removed or changed, with what happened.
struct FileWrites
{
    std::vector<std::string> writes;
    std::map<int, std::string> otherPrograms; // processes that became another program, by pid
    int lines = 0;
};

// Reads the output of strace -ff: one file a process or thread, named after
// the log's prefix and its id, one call per line. A process that starts
// another program (JUCE starts /usr/bin/gsettings to read the desktop's theme)
// is that program's, not the tool's, from its fork on: its whole file is left
// out.
FileWrites readTrace (const juce::File& folder, const juce::String& toolPath)
{
    static const std::set<std::string> changingCalls { "creat", "mkdir", "mkdirat", "rename", "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat", "unlink", "unlinkat", "rmdir", "truncate", "mknod", "mknodat", "chmod", "fchmodat", "chown", "lchown", "fchownat", "utime", "utimes", "utimensat", "setxattr", "lsetxattr", "removexattr", "lremovexattr" };
    struct Call
    {
        std::string name, text;
    };

    auto quoted = [] (const std::string& text) {
        std::vector<std::string> strings;

        for (size_t at = text.find ('"'); at != std::string::npos;)
        {
            const auto close = text.find ('"', at + 1);

            if (close == std::string::npos)
                break;

            strings.push_back (text.substr (at + 1, close - at - 1));
            at = text.find ('"', close + 1);
        }

        return strings;
    };

    FileWrites result;
    std::vector<Call> calls;

    for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "trace.*"))
    {
        std::vector<Call> callsOfOne;
        std::string otherProgram;

        for (auto& raw : juce::StringArray::fromLines (file.loadFileAsString()))
        {
            const auto text = raw.toStdString();
            const auto paren = text.find ('(');

            // Signals and exits ("--- SIG...", "+++ exited ...") are no calls.
            if (paren == std::string::npos || text[0] == '-' || text[0] == '+')
                continue;

            const auto name = text.substr (0, paren);

            if (name == "execve" && text.find (" = 0") != std::string::npos)
                if (const auto paths = quoted (text); paths.empty() || paths.front() != toolPath.toStdString())
                    otherProgram = paths.empty() ? "?" : paths.front();

            callsOfOne.push_back ({ name, text });
        }

        if (otherProgram.empty())
            calls.insert (calls.end(), callsOfOne.begin(), callsOfOne.end());
        else
            result.otherPrograms[file.getFileExtension().substring (1).getIntValue()] = otherProgram;
    }

    result.lines = (int) calls.size();

    for (auto& call : calls)
    {
        const auto isOpen = call.name == "open" || call.name == "openat" || call.name == "openat2";
        const auto forWriting = isOpen
                                && (call.text.find ("O_WRONLY") != std::string::npos || call.text.find ("O_RDWR") != std::string::npos
                                    || call.text.find ("O_CREAT") != std::string::npos || call.text.find ("O_TRUNC") != std::string::npos
                                    || call.text.find ("O_APPEND") != std::string::npos);

        if (! forWriting && changingCalls.count (call.name) == 0)
            continue;

        // Only calls that did something; a refused one changed nothing.
        const auto equals = call.text.rfind (" = ");

        if (equals == std::string::npos || call.text.compare (equals + 3, 1, "-") == 0)
            continue;

        // Devices, the sequencer among them, are no files.
        const auto paths = quoted (call.text);
        const auto onlyDevices = ! paths.empty() && std::all_of (paths.begin(), paths.end(), [] (const std::string& path) {
            return path.rfind ("/dev/", 0) == 0 && path.rfind ("/dev/shm/", 0) != 0;
        });

        if (! onlyDevices)
            result.writes.push_back (call.text);
    }

    return result;
}
} // namespace

// The tool writes no files and keeps no settings: a whole session under
// strace (start, the controller's messages, clicks, closing the window)
// opens nothing for writing and creates, renames or removes nothing, but for
// devices. strace follows the tool's threads and any process it starts, whose
// calls are left out once it turns into another program.
TEST (AppSession, TheToolWritesNoFilesInASession)
{
    const PanelGeometry geometry;
    DisplaySession display;
    ASSERT_TRUE (display.isRunning());

    VirtualControllerProcess controller;
    ASSERT_TRUE (controller.waitForOutput ("created 'varnelo'"));

    const auto traces = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("varnelo-strace", {});
    ASSERT_TRUE (traces.createDirectory());
    // LeakSanitizer cannot work under a tracer; in builds without it the
    // setting does nothing.
    const auto asanOptions = juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    const juce::TemporaryFile log;
    const auto app = startApp (&log, { "strace", "-ff", "-qq", "-e", "trace=%file", "-o", traces.getChildFile ("trace").getFullPathName(), "-E", "ASAN_OPTIONS=" + asanOptions + (asanOptions.isEmpty() ? "" : ":") + "detect_leaks=0", VARNELO_APP });
    const auto window = waitForAppWindow();
    ASSERT_TRUE (window.isNotEmpty()) << "no Varnelo-QA window";

    controller.send ("await\ncc 30 127\ncc 30 0\nnote 64 100\noff 64\ncc 73 64\ncc 75 127\ncc 127 1");
    ASSERT_TRUE (controller.waitForOutput ("sent cc 127 1", 60000)) << controller.output();

    const auto origin = DisplaySession::windowOrigin (window);
    DisplaySession::clickAt ((geometry.bounds.at ("pad1") + origin).getCentre());
    DisplaySession::clickAt ((geometry.bounds.at ("cc1") + origin).getCentre());
    runMessageLoopFor (1500); // the app, in a process of its own, makes some passes of its watch

    DisplaySession::run ({ "wmctrl", "-i", "-c", window });
    const auto appStatus = app->waitForExit (60000);
    ASSERT_TRUE (appStatus.has_value()) << "the app did not end after its window was closed";
    EXPECT_EQ (*appStatus, 0) << log.getFile().loadFileAsString();

    const auto trace = readTrace (traces, VARNELO_APP);
    traces.deleteRecursively();
    ASSERT_GT (trace.lines, 100) << "strace saw next to nothing";

    for (auto& [pid, program] : trace.otherPrograms)
        std::cout << "left out: process " << pid << ", which became " << program << std::endl;

    for (auto& write : trace.writes)
    {
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer's runtime (not the tool) maps a shadow of the
        // read-only data through a file it creates and removes at start.
        if (write.find ("\"/tmp/tsan.rodata.") != std::string::npos)
            continue;
#endif
        ADD_FAILURE() << "the tool wrote: " << write;
    }
}
