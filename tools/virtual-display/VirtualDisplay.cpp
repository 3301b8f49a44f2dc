#include "VirtualDisplay.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

VirtualDisplay::VirtualDisplay (const juce::String& screen, Environment environment)
    : setsDisplay (environment == Environment::setDisplay)
{
    // Close-on-exec, so that no other program this process starts holds the
    // helper's input open after this object has closed it.
    int toHelper[2], fromHelper[2];

    if (pipe2 (toHelper, O_CLOEXEC) != 0 || pipe2 (fromHelper, O_CLOEXEC) != 0)
    {
        error = "no pipe";
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toHelper[0], 0);
    posix_spawn_file_actions_adddup2 (&actions, fromHelper[1], 1);
    posix_spawn_file_actions_addclose (&actions, toHelper[1]);
    posix_spawn_file_actions_addclose (&actions, fromHelper[0]);

    const auto script = juce::String (VARNELO_VIRTUAL_DISPLAY);
    char* arguments[] = { const_cast<char*> ("bash"), const_cast<char*> (script.toRawUTF8()), const_cast<char*> ("--serve"), const_cast<char*> (screen.toRawUTF8()), nullptr };

    if (posix_spawnp (&pid, "bash", &actions, nullptr, arguments, environ) != 0)
    {
        pid = -1;
        error = "cannot run " + script;
    }

    posix_spawn_file_actions_destroy (&actions);
    close (toHelper[0]);
    close (fromHelper[1]);
    input = toHelper[1];

    if (pid > 0)
    {
        // The helper prints the display's name on a line once Xvfb takes
        // connections and openbox runs; it says what went wrong on stderr.
        juce::String text;
        pollfd descriptor { fromHelper[0], POLLIN, 0 };
        char c = 0;

        while (! text.endsWithChar ('\n') && poll (&descriptor, 1, 60000) > 0 && read (fromHelper[0], &c, 1) == 1)
            text += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);

        if (text.trim().startsWithChar (':'))
        {
            name = text.trim();

            if (setsDisplay)
                setenv ("DISPLAY", name.toRawUTF8(), 1);
        }
        else
        {
            error = "the virtual display did not start (tools/install-deps.sh test installs Xvfb and openbox)";
        }
    }

    close (fromHelper[0]);
}

VirtualDisplay::~VirtualDisplay()
{
    if (name.isNotEmpty() && setsDisplay)
        unsetenv ("DISPLAY");

    // Its input closed, the helper ends openbox and Xvfb, and itself; one
    // that has not ended after a while is told to.
    if (input >= 0)
        close (input);

    if (pid > 0)
    {
        for (int waited = 0; waitpid (pid, nullptr, WNOHANG) == 0; ++waited)
        {
            if (waited == 100 || waited == 200)
                kill (pid, waited == 100 ? SIGTERM : SIGKILL);

            usleep (100000);
        }
    }
}
