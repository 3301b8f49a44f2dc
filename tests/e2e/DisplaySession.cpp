#include "DisplaySession.h"

DisplaySession::DisplaySession()
{
    folder = juce::File::createTempFile ("varnelo-display");
    folder.createDirectory();
}

DisplaySession::~DisplaySession()
{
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
