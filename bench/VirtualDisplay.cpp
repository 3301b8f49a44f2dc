#include "VirtualDisplay.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

VirtualDisplay::VirtualDisplay()
{
    // Xvfb picks a free display number itself and writes it to the pipe
    // once it takes connections.
    int ready[2];

    if (pipe (ready) != 0)
    {
        error = "no pipe";
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addclose (&actions, ready[0]); // may be fd 3 itself
    posix_spawn_file_actions_adddup2 (&actions, ready[1], 3);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    char* arguments[] = { const_cast<char*> ("Xvfb"), const_cast<char*> ("-displayfd"), const_cast<char*> ("3"), const_cast<char*> ("-screen"), const_cast<char*> ("0"), const_cast<char*> ("1920x1080x24"), const_cast<char*> ("-nolisten"), const_cast<char*> ("tcp"), nullptr };

    if (posix_spawnp (&pid, "Xvfb", &actions, nullptr, arguments, environ) != 0)
    {
        pid = -1;
        error = "cannot start Xvfb (tools/install-deps.sh test installs it)";
    }

    posix_spawn_file_actions_destroy (&actions);
    close (ready[1]);

    if (pid > 0)
    {
        // Xvfb writes the number and the newline separately, and ends if the
        // pipe is closed in between: read up to the newline.
        juce::String text;
        pollfd descriptor { ready[0], POLLIN, 0 };
        char c = 0;

        while (! text.endsWithChar ('\n') && poll (&descriptor, 1, 30000) > 0 && read (ready[0], &c, 1) == 1)
            text += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);

        if (text.endsWithChar ('\n'))
        {
            name = ":" + text.trim();
            setenv ("DISPLAY", name.toRawUTF8(), 1);
            startWindowManager();
        }
        else
        {
            error = "Xvfb did not become ready";
        }
    }

    close (ready[0]);
}

void VirtualDisplay::startWindowManager()
{
    // openbox, as on a desktop: windows get their frames and the properties a
    // window manager sets; it counts as up once wmctrl can ask it its name.
    char* arguments[] = { const_cast<char*> ("openbox"), const_cast<char*> ("--config-file"), const_cast<char*> ("/dev/null"), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    if (posix_spawnp (&windowManagerPid, "openbox", &actions, nullptr, arguments, environ) != 0)
        windowManagerPid = -1;

    posix_spawn_file_actions_destroy (&actions);

    for (int attempt = 0; windowManagerPid > 0 && attempt < 300; ++attempt)
    {
        juce::ChildProcess query;

        if (query.start ("wmctrl -m", 0) && query.waitForProcessToFinish (10000) && query.getExitCode() == 0)
            return;

        usleep (100000);
    }

    error = "openbox did not start (tools/install-deps.sh bench installs it)";
    name = {};
}

VirtualDisplay::~VirtualDisplay()
{
    if (windowManagerPid > 0)
    {
        kill (windowManagerPid, SIGTERM);
        waitpid (windowManagerPid, nullptr, 0);
    }

    if (name.isNotEmpty())
        unsetenv ("DISPLAY");

    if (pid > 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
}
