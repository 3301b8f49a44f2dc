#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

/** A program that a test or the benchmark starts beside itself (POSIX), with
    its standard streams where the caller wants them. Goes with its object:
    one that still runs then is killed (its whole process group, where it has
    one of its own) and reaped. Used by one thread at a time.
*/
class ChildProcess final
{
public:
    /** Where its standard input or output is. */
    enum class Stream
    {
        inherit, // this process's own
        nowhere, // /dev/null
        pipe, // a pipe this object holds the other end of
        file // Options::outputFile (output only)
    };

    /** Where its standard errors go. */
    enum class Errors
    {
        inherit,
        nowhere,
        withOutput
    };

    /** What it runs, and how. */
    struct Options
    {
        std::vector<std::string> command; // its arguments, its name first
        std::string program; // what runs; empty: command[0], found on PATH where it has no slash
        std::vector<std::string> environment; // NAME=VALUE, each in place of an inherited one of that name
        bool environmentOnly = false; // true: the environment above alone, nothing inherited
        std::string workingDirectory; // empty: this process's
        Stream input = Stream::nowhere;
        Stream output = Stream::nowhere;
        std::string outputFile; // created or emptied, for Stream::file
        Errors errors = Errors::nowhere;
        bool ownProcessGroup = false; // so that a signal reaches what it started too
    };

    /** Starts it; throws std::runtime_error where it cannot be started. */
    explicit ChildProcess (const Options& options);

    /** Kills it if it still runs, and reaps it. */
    ~ChildProcess();

    /** Its process ID. */
    pid_t pid() const noexcept { return id; }

    /** Writes this to its input pipe whole; false once it reads no more. */
    bool write (const std::string& text);

    /** Closes its input pipe: it reads the end of its input. */
    void closeInput();

    /** The read end of its output pipe, or -1. */
    int outputDescriptor() const noexcept { return outputEnd; }

    /** Reads its output pipe until the pipe closes or the time is up; false
        at the time. Appends what came to text. */
    bool readOutput (std::string& text, int limitMilliseconds);

    /** Whether it has not ended yet; reaps it once it has. */
    bool isRunning();

    /** Waits at most this long (forever where negative) for it to end; its
        exit status (128 + the signal where a signal ended it), or nothing
        where it still runs. */
    std::optional<int> waitForExit (int limitMilliseconds);

    /** Sends it this signal (its whole group, where it has one of its own). */
    void signal (int signalNumber);

private:
    void noteEnded (int waitStatus);

    pid_t id = -1;
    int inputEnd = -1, outputEnd = -1;
    bool ownGroup = false;
    std::optional<int> status;

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;
};
