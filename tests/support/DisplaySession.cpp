#include "DisplaySession.h"

#include "ChildProcess.h"
#include "MessageLoop.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <string>
#include <vector>

DisplaySession::DisplaySession()
{
    folder = juce::File::createTempFile ("varnelo-display");
    folder.createDirectory();
}

DisplaySession::~DisplaySession()
{
    folder.deleteRecursively();
}

juce::String DisplaySession::run (const juce::StringArray& command, int* exitCode, int limitMilliseconds)
{
    auto status = -1;
    std::string output;

    // In a process group of its own, so that at the limit a child it
    // started, which may hold the pipe open, goes with it. Only stdout is
    // read: what the callers parse; X's complaints about a window that went
    // meanwhile are no answer.
    ChildProcess::Options options;

    for (const auto& word : command)
        options.command.push_back (word.toStdString());

    options.input = ChildProcess::Stream::inherit;
    options.output = ChildProcess::Stream::pipe;
    options.ownProcessGroup = true;

    try
    {
        ChildProcess child (options);
        const auto start = juce::Time::getMillisecondCounter();
        const auto ended = child.readOutput (output, limitMilliseconds);

        // Its output closed, it ends soon, but within the same limit.
        const auto left = limitMilliseconds - (int) (juce::Time::getMillisecondCounter() - start);
        const auto exited = ended ? child.waitForExit (std::max (left, 0)) : std::nullopt;

        if (exited.has_value())
            status = *exited;
        else
            std::cout << "DisplaySession: stopped '" << command.joinIntoString (" ") << "' after " << limitMilliseconds << " ms" << std::endl;

        // One still running goes here with its group.
    }
    catch (const std::runtime_error&)
    {
    }

    if (exitCode != nullptr)
        *exitCode = status;

    return output;
}

namespace
{
std::atomic<int> wakes { 0 };

// The windows titled Varnelo-QA, mapped or not, of one process (or of all).
juce::StringArray windowsMappedOrNot (int pid)
{
    juce::StringArray command { "xdotool", "search", "--all" };

    if (pid > 0)
        command.addArray ({ "--pid", juce::String (pid) });

    command.addArray ({ "--name", "^Varnelo-QA$" });
    auto windows = juce::StringArray::fromLines (DisplaySession::run (command).trim());
    windows.removeEmptyStrings();
    return windows;
}

bool isViewable (const juce::String& window)
{
    return DisplaySession::run ({ "xwininfo", "-id", window }).contains ("Map State: IsViewable");
}

// Maps a window of another client and closes it: openbox then handles the
// requests that are waiting, the app's map request among them.
void wakeTheWindowManager()
{
    DisplaySession::run ({ "xmessage", "-name", "varnelo-wake", "-geometry", "+0+0", "-timeout", "1", "waking the window manager" }, nullptr, 10000);
}
} // namespace

// Under Xvfb, openbox now and then misses a map request, and the window then
// stays unmapped until another client maps one: the window is found by its
// process whether mapped or not, and one that stays unmapped is helped along.
// A wake only makes openbox read what the app already asked for, so a tool
// that shows no window still fails here. Only the 800 by 600 window counts:
// JUCE replaces the small window it first opens when it switches to the
// native title bar. tests/support/test_lib.sh's wait_for_window is the shell
// tests' waiter, and does the same.
juce::String DisplaySession::waitForAppWindow (int pid, const juce::StringArray& except, int limitMilliseconds)
{
    juce::String window, previous;
    auto unmappedSince = 0u;

    // X hands a new client the window ids of one that has gone, so a new
    // instance's window can have the id of the old one's: a window is left
    // out only while it still belongs to the process it had when the wait
    // began (none, where it was gone by then).
    std::map<juce::String, int> exceptOwners;

    for (auto& other : except)
        exceptOwners[other] = pidOfWindow (other);

    const auto found = runMessageLoopUntil ([&] {
        previous = window;
        window = {};
        juce::StringArray shown;
        auto candidates = windowsMappedOrNot (pid);

        for (const auto& [other, owner] : exceptOwners)
            if (owner > 0 && candidates.contains (other) && pidOfWindow (other) == owner)
                candidates.removeString (other);

        for (auto& candidate : candidates)
            if (isViewable (candidate))
                shown.add (candidate);

        if (shown.size() == 1)
            window = shown[0];

        if (window.isNotEmpty() && window == previous && windowSize (window) == juce::Point<int> (800, 600))
            return true;

        const auto now = juce::Time::getMillisecondCounter();

        if (shown.isEmpty() && ! candidates.isEmpty())
        {
            if (unmappedSince == 0)
            {
                unmappedSince = now;
            }
            else if (now - unmappedSince >= 2000)
            {
                std::cout << "window waiter: the Varnelo-QA window " << candidates.joinIntoString (" ") << " is still unmapped after 2 s; waking the window manager (wake " << ++wakes << ")" << std::endl;
                wakeTheWindowManager();
                unmappedSince = juce::Time::getMillisecondCounter();
            }
        }
        else
        {
            unmappedSince = 0;
        }

        juce::Thread::sleep (500);
        return false;
    },
                                            limitMilliseconds);

    if (found)
        return window;

    std::cout << "window waiter: no Varnelo-QA window" << (pid > 0 ? " of process " + juce::String (pid) : juce::String()) << " mapped within " << limitMilliseconds / 1000
              << " s (woke the window manager " << wakes << " times in this process); the window tree:\n"
              << run ({ "xwininfo", "-root", "-tree" }) << std::endl;
    return {};
}

int DisplaySession::windowManagerWakes()
{
    return wakes;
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
