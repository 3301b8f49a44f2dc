#include "DisplaySession.h"
#include "PanelControls.h"

#include <cstdlib>

DisplaySession::DisplaySession()
{
    folder = juce::File::createTempFile ("varnelo-display");
    folder.createDirectory();

    // The first display number with no server on it.
    int display = 90;

    while (juce::File ("/tmp/.X" + juce::String (display) + "-lock").exists() && display < 200)
        ++display;

    const auto name = ":" + juce::String (display);

    if (! xvfb.start ({ "Xvfb", name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp" }, 0))
        return;

    const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (display));

    if (! runMessageLoopUntil ([&] { return socket.exists(); }, 30000))
        return;

    setenv ("DISPLAY", name.toRawUTF8(), 1);

    if (! windowManager.start ({ "openbox", "--config-file", "/dev/null" }, 0))
        return;

    running = runMessageLoopUntil ([] {
        int status = -1;
        run ({ "wmctrl", "-m" }, &status);
        return status == 0;
    },
                                   30000);
}

DisplaySession::~DisplaySession()
{
    windowManager.kill();
    xvfb.kill();
    unsetenv ("DISPLAY");
    folder.deleteRecursively();
}

juce::String DisplaySession::run (const juce::StringArray& command, int* exitCode)
{
    juce::ChildProcess process;

    if (! process.start (command))
    {
        if (exitCode != nullptr)
            *exitCode = -1;

        return {};
    }

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (30000);

    if (exitCode != nullptr)
        *exitCode = (int) process.getExitCode();

    return output;
}

juce::StringArray DisplaySession::appWindows (int pid)
{
    juce::StringArray command { "xdotool", "search", "--all", "--onlyvisible" };

    if (pid > 0)
        command.addArray ({ "--pid", juce::String (pid) });

    command.addArray ({ "--name", "^Varnelo-QA$" });
    return juce::StringArray::fromLines (run (command).trim());
}

int DisplaySession::pidOfWindow (const juce::String& window)
{
    return run ({ "xdotool", "getwindowpid", window }).trim().getIntValue();
}

namespace
{
// A value from what xwininfo says of a window. Unlike xdotool, it gives the
// absolute position of a reparented window's own area.
int windowInfo (const juce::String& window, const juce::String& key)
{
    for (auto& line : juce::StringArray::fromLines (DisplaySession::run ({ "xwininfo", "-id", window })))
        if (line.trim().startsWith (key))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

    return -1;
}
} // namespace

juce::Point<int> DisplaySession::windowOrigin (const juce::String& window)
{
    return { windowInfo (window, "Absolute upper-left X"), windowInfo (window, "Absolute upper-left Y") };
}

juce::Point<int> DisplaySession::windowSize (const juce::String& window)
{
    return { windowInfo (window, "Width"), windowInfo (window, "Height") };
}

juce::Image DisplaySession::screenshot() const
{
    const auto file = folder.getNonexistentChildFile ("screen", ".png");
    run ({ "import", "-window", "root", file.getFullPathName() });
    return juce::ImageFileFormat::loadFrom (file);
}

void DisplaySession::clickAt (juce::Point<int> position)
{
    run ({ "xdotool", "mousemove", juce::String (position.x), juce::String (position.y), "click", "1" });
}
