/*
 * Starts a program with posix_spawnp, wires its standard streams, and then tracks it until it has
 * been reaped. The constructor builds the pipes, file actions, arguments and environment, and
 * keeps only this process's ends of the pipes. Everything later turns on id and status: isRunning
 * and waitForExit collect the exit through waitpid, noteEnded stores it, and from then on the
 * process ID is not waited for or signalled again. A caller that feeds a program which reads to
 * the end of its input must call closeInput before waiting for it.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
std::vector<std::string> environmentFor (const ChildProcess::Options& options)
{
    std::vector<std::string> entries;

    // An entry given takes the place of an inherited one of the same name
    // (DISPLAY, say), which would otherwise be the one a program finds.
    const auto isGiven = [&options] (const std::string& entry) {
        // The equals sign stays in the name, so a given "DISPLAY=:1" replaces "DISPLAY=:0" but
        // leaves "DISPLAYS=x" alone.
        const auto name = entry.substr (0, entry.find ('=') + 1);

        for (const auto& given : options.environment)
            if (given.compare (0, name.size(), name) == 0)
                return true;

        return false;
    };

    if (! options.environmentOnly)
        for (auto** entry = environ; *entry != nullptr; ++entry)
            if (! isGiven (*entry))
                entries.emplace_back (*entry);

    entries.insert (entries.end(), options.environment.begin(), options.environment.end());
    return entries;
}

// The result points into the strings themselves and ends with the null that the spawn call needs,
// so words must outlive it and stay unchanged.
std::vector<char*> pointersTo (std::vector<std::string>& words)
{
    std::vector<char*> pointers;

    for (auto& word : words)
        pointers.push_back (word.data());

    pointers.push_back (nullptr);
    return pointers;
}

// Resetting to -1 makes a second call harmless, which matters because the kernel may since have
// given the same number to another file.
void closeIfOpen (int& descriptor)
{
    if (descriptor >= 0)
        close (descriptor);

    descriptor = -1;
}
} // namespace

ChildProcess::ChildProcess (const Options& options)
    : ownGroup (options.ownProcessGroup)
{
    if (options.command.empty())
        throw std::runtime_error ("no command to start");

    // Close-on-exec, so that no other program this process starts holds a
    // pipe open after this object has closed its end.
    int inputPipe[2] { -1, -1 }, outputPipe[2] { -1, -1 };

    // The second pipe can fail after the first was made, so all four ends are passed on; those
    // still at -1 are skipped.
    if ((options.input == Stream::pipe && pipe2 (inputPipe, O_CLOEXEC) != 0)
        || (options.output == Stream::pipe && pipe2 (outputPipe, O_CLOEXEC) != 0))
    {
        for (auto* end : { &inputPipe[0], &inputPipe[1], &outputPipe[0], &outputPipe[1] })
            closeIfOpen (*end);

        throw std::runtime_error ("no pipe for " + options.command[0]);
    }

    // The actions run in order: the output is in place before the errors
    // are sent where it goes.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    if (! options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np (&actions, options.workingDirectory.c_str());

    // The copy made by dup2 does not inherit close-on-exec, so descriptor 0 survives the exec
    // while the original pipe ends close.
    if (options.input == Stream::pipe)
        posix_spawn_file_actions_adddup2 (&actions, inputPipe[0], 0);
    else if (options.input != Stream::inherit)
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    if (options.output == Stream::pipe)
        posix_spawn_file_actions_adddup2 (&actions, outputPipe[1], 1);
    else if (options.output == Stream::file)
        posix_spawn_file_actions_addopen (&actions, 1, options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else if (options.output == Stream::nowhere)
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);

    if (options.errors == Errors::withOutput)
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    else if (options.errors == Errors::nowhere)
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);

    if (ownGroup)
    {
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group numbered like the child's own process ID, which is why signal
        // can address it as -id.
        posix_spawnattr_setpgroup (&attributes, 0);
    }

    auto words = options.command;
    auto entries = environmentFor (options);
    auto arguments = pointersTo (words);
    auto environment = pointersTo (entries);
    const auto& program = options.program.empty() ? options.command[0] : options.program;
    const auto result = posix_spawnp (&id, program.c_str(), &actions, &attributes, arguments.data(), environment.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    // The child has its own copies by now. Were the write end kept open here, readOutput would
    // never see the end of the output.
    closeIfOpen (inputPipe[0]);
    closeIfOpen (outputPipe[1]);
    inputEnd = inputPipe[1];
    outputEnd = outputPipe[0];

    if (result != 0)
    {
        // A constructor that throws gets no destructor call, so the remaining ends are closed by
        // hand.
        id = -1;
        closeIfOpen (inputEnd);
        closeIfOpen (outputEnd);
        throw std::runtime_error ("cannot start " + program);
    }
}

ChildProcess::~ChildProcess()
{
    closeIfOpen (inputEnd);
    closeIfOpen (outputEnd);

    if (isRunning())
    {
        // The kill has to come before the wait, which has no time limit.
        signal (SIGKILL);
        waitForExit (-1);
    }
}

bool ChildProcess::write (const std::string& text)
{
    size_t written = 0;

    // A pipe may take only part of the text: if 4096 of 10000 bytes go in, the next round offers
    // the remaining 5904.
    while (inputEnd >= 0 && written < text.size())
    {
        const auto n = ::write (inputEnd, text.data() + written, text.size() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        written += (size_t) n;
    }

    return written == text.size();
}

void ChildProcess::closeInput()
{
    closeIfOpen (inputEnd);
}

bool ChildProcess::readOutput (std::string& text, int limitMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMilliseconds);
    pollfd descriptor { outputEnd, POLLIN, 0 };

    while (outputEnd >= 0)
    {
        // Worked out afresh each round, so neither interruptions nor a steady trickle of output
        // extends the limit: 300 ms into a limit of 1000, poll gets at most 700.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - std::chrono::steady_clock::now()).count();

        if (left <= 0)
            return false;

        const auto ready = poll (&descriptor, 1, (int) left);

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready <= 0)
            return false;

        char buffer[4096];
        // poll also wakes when the writers have gone; read then returns 0, which ends the loop
        // with true.
        const auto got = read (outputEnd, buffer, sizeof (buffer));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            return true;

        text.append (buffer, (size_t) got);
    }

    return true;
}

bool ChildProcess::isRunning()
{
    // After reaping, the system may reuse the process ID, so a known status must stop any further
    // waitpid.
    if (id <= 0 || status.has_value())
        return false;

    int waitStatus = 0;

    if (waitpid (id, &waitStatus, WNOHANG) != id)
        return true;

    noteEnded (waitStatus);
    return false;
}

std::optional<int> ChildProcess::waitForExit (int limitMilliseconds)
{
    if (limitMilliseconds < 0 && isRunning())
    {
        int waitStatus = 0;

        while (waitpid (id, &waitStatus, 0) < 0 && errno == EINTR)
        {
        }

        noteEnded (waitStatus);
    }

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMilliseconds);

    // isRunning is asked before the clock, so a limit of 0 still checks once and reaps a program
    // that has ended.
    while (isRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    return status;
}

void ChildProcess::signal (int signalNumber)
{
    if (isRunning())
        kill (ownGroup ? -id : id, signalNumber);
}

void ChildProcess::noteEnded (int waitStatus)
{
    // An exit code of 3 stays 3, while SIGKILL, signal 9, gives 137.
    status = WIFEXITED (waitStatus) ? WEXITSTATUS (waitStatus) : 128 + WTERMSIG (waitStatus);
}
