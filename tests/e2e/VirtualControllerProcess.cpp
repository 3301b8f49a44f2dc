/*
 * Runs the virtual controller as a child process, with a pipe as its standard input and a
 * temporary log file for its output and errors. Script lines go down the pipe, and waiting for
 * output means reading the log again while the message loop runs. Closing the pipe ends the
 * child's input, after which it is reaped; the destructor sends SIGTERM first if that has not
 * happened yet, then removes the log.
 */
#include "VirtualControllerProcess.h"
#include "PanelControls.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string VirtualControllerProcess::executable()
{
    return VARNELO_VIRTUAL_CONTROLLER;
}

VirtualControllerProcess::VirtualControllerProcess (std::vector<std::string> arguments)
{
    char logTemplate[] = "/tmp/varnelo-virtual-controller-XXXXXX";
    const auto logFd = mkstemp (logTemplate);
    logPath = logTemplate;

    int pipeFds[2];

    // Close-on-exec keeps the pipe's write end out of the child, which would otherwise never see
    // its input end; the dup2 copies below stay open.
    if (logFd < 0 || pipe2 (pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error ("cannot set up the virtual controller's input and log");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[0], 0);
    posix_spawn_file_actions_adddup2 (&actions, logFd, 1);
    posix_spawn_file_actions_adddup2 (&actions, logFd, 2);

    arguments.insert (arguments.begin(), executable());
    std::vector<char*> argv;

    // The pointers lead into the strings of arguments, so the vector must not change before the
    // spawn.
    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    const auto result = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (pipeFds[0]);
    close (logFd);
    input = pipeFds[1];

    if (result != 0)
        throw std::runtime_error ("cannot start " + executable());
}

VirtualControllerProcess::~VirtualControllerProcess()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        finish();
    }

    unlink (logPath.c_str());
}

void VirtualControllerProcess::send (const std::string& lines)
{
    const auto text = lines + "\n";
    size_t written = 0;

    while (written < text.size())
    {
        const auto n = write (input, text.data() + written, text.size() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            throw std::runtime_error ("the virtual controller stopped reading");

        written += (size_t) n;
    }
}

// Searches the whole log, so text printed before the call counts too.
bool VirtualControllerProcess::waitForOutput (const std::string& text, int limitMilliseconds) const
{
    return runMessageLoopUntil ([&] { return output().find (text) != std::string::npos; }, limitMilliseconds);
}

int VirtualControllerProcess::finish()
{
    if (input >= 0)
    {
        close (input);
        input = -1;
    }

    if (pid <= 0)
        return -1;

    int status = 0;

    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    // Keeps a later call or the destructor from using a process id the system may have given away.
    pid = -1;
    // A child ended by SIGTERM, signal 15, gives 128 + 15 = 143.
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

std::string VirtualControllerProcess::output() const
{
    std::ifstream in (logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
