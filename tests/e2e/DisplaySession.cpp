#include "DisplaySession.h"

#include "MessageLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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
    juce::MemoryOutputStream output;

    // Spawned in a process group of its own, so that at the limit a child
    // it started, which may hold the pipe open, goes with it; close-on-exec,
    // so that no other child of this process holds the pipe. Only stdout is
    // read: what the callers parse.
    int pipeEnds[2];

    if (pipe2 (pipeEnds, O_CLOEXEC) == 0)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], 1);
        // X's complaints about a window that went meanwhile are no answer.
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);

        std::vector<std::string> words;
        std::vector<char*> arguments;

        for (auto& word : command)
            words.push_back (word.toStdString());

        for (auto& word : words)
            arguments.push_back (word.data());

        arguments.push_back (nullptr);
        pid_t pid = -1;
        const auto started = ! words.empty() && posix_spawnp (&pid, arguments[0], &actions, &attributes, arguments.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
        close (pipeEnds[1]);

        if (started)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds;
            auto ended = false;
            pollfd descriptor { pipeEnds[0], POLLIN, 0 };

            auto remaining = [end] { return (int) (end - std::min (end, juce::Time::getMillisecondCounter())); };

            while (remaining() > 0)
            {
                const auto ready = poll (&descriptor, 1, remaining());

                if (ready < 0 && errno == EINTR)
                    continue;

                if (ready <= 0)
                    break;

                char buffer[4096];
                const auto got = read (pipeEnds[0], buffer, sizeof (buffer));

                if (got <= 0)
                {
                    ended = true;
                    break;
                }

                output.write (buffer, (size_t) got);
            }

            // Its output closed, it ends soon, but within the same limit.
            int waitStatus = 0;
            auto reaped = false;

            while (ended && ! (reaped = waitpid (pid, &waitStatus, WNOHANG) == pid) && remaining() > 0)
                usleep (1000);

            if (! reaped)
            {
                std::cout << "DisplaySession: stopped '" << command.joinIntoString (" ") << "' after " << limitMilliseconds << " ms" << std::endl;
                kill (-pid, SIGKILL);
                waitpid (pid, &waitStatus, 0);
            }
            else if (WIFEXITED (waitStatus))
            {
                status = WEXITSTATUS (waitStatus);
            }
        }

        close (pipeEnds[0]);
    }

    if (exitCode != nullptr)
        *exitCode = status;

    return output.toString();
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
