/*
 * Starts a child process with its own environment and redirected streams, then controls and
 * measures it by its process id. The constructor leaves pid at -1 when the spawn fails, and
 * isRunning() then reports false. isRunning() is also where a normal exit is noticed and reaped:
 * waitForExit() polls it, and terminate() builds on both. Once ended is set, no signal is sent to
 * that id, which the system may since have given to another process. The measuring methods read
 * /proc afresh on each call.
 */
#include "SpawnedProcess.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

SpawnedProcess::SpawnedProcess (const juce::StringArray& command, const juce::StringArray& extraEnvironment, const juce::String& outputFile)
{
    std::vector<std::string> entries, words;

    // An extra entry takes the place of an inherited one of the same name
    // (DISPLAY, say), which would otherwise be the one a program finds.
    const auto isReplaced = [&extraEnvironment] (const char* entry) {
        // Keeps the "=", so an extra "DISPLAY=:5" replaces "DISPLAY=:0" but leaves a variable such
        // as "DISPLAY_MODE=x" alone.
        const auto name = juce::String (entry).upToFirstOccurrenceOf ("=", true, false);

        for (const auto& extra : extraEnvironment)
            if (extra.startsWith (name))
                return true;

        return false;
    };

    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (! isReplaced (*entry))
            entries.emplace_back (*entry);

    for (const auto& extra : extraEnvironment)
        entries.emplace_back (extra.toStdString());

    for (const auto& word : command)
        words.push_back (word.toStdString());

    // These hold bare pointers into entries and words, so neither of those may grow or change from
    // here until the spawn has returned.
    std::vector<char*> environment, arguments;

    for (auto& entry : entries)
        environment.push_back (entry.data());

    for (auto& word : words)
        arguments.push_back (word.data());

    // Both arrays are passed without a length; the null pointer marks their end.
    environment.push_back (nullptr);
    arguments.push_back (nullptr);

    const auto output = outputFile.isEmpty() ? std::string ("/dev/null") : outputFile.toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    started = std::chrono::steady_clock::now();

    // The command needs at least one word, as the first is both the program to look up and its
    // argument 0.
    if (posix_spawnp (&pid, words[0].c_str(), &actions, nullptr, arguments.data(), environment.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
}

SpawnedProcess::~SpawnedProcess()
{
    if (pid > 0 && ! ended)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

bool SpawnedProcess::isRunning()
{
    if (pid <= 0 || ended)
        return false;

    // With WNOHANG, waitpid gives 0 at once while the child runs, and its pid when it has ended,
    // which also reaps it.
    ended = waitpid (pid, nullptr, WNOHANG) == pid;
    return ! ended;
}

bool SpawnedProcess::waitForExit (int limitMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMilliseconds);

    while (isRunning())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

void SpawnedProcess::terminate()
{
    if (isRunning())
    {
        kill (pid, SIGTERM);

        if (! waitForExit (10000))
            kill (pid, SIGKILL);

        // Reaps the process after a SIGKILL; returns at once if SIGTERM was enough.
        waitForExit (10000);
    }
}

double SpawnedProcess::cpuSeconds() const
{
    // The fields after the command's name, which is in brackets and may hold spaces.
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});

    // utime and stime are fields 14 and 15 of the whole line; fields[0] is field 3.
    if (fields.size() < 13)
        return 0.0;

    const auto ticks = fields[11].getLargeIntValue() + fields[12].getLargeIntValue();
    return (double) ticks / (double) sysconf (_SC_CLK_TCK);
}

double SpawnedProcess::threadRunSeconds() const
{
    return threadRunSeconds (true) + threadRunSeconds (false);
}

double SpawnedProcess::threadRunSeconds (bool framework) const
{
    // The first field of each thread's schedstat: its time on a CPU, in nanoseconds.
    double nanoseconds = 0.0;

    for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
    {
        // On Linux the first thread's id equals the process id. The trim drops the newline that
        // ends comm.
        const auto isFramework = task.getFileName() == juce::String (pid) || task.getChildFile ("comm").loadFileAsString().trim() == "JUCE Timer";

        if (isFramework == framework)
            nanoseconds += task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    }

    return nanoseconds / 1e9;
}

double SpawnedProcess::residentMegabytes() const
{
    const auto status = juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());

    // The value is in kB: "VmRSS: 51200 kB" is read as 51200 and gives 50.0. Without such a line,
    // as for an ended process, the result is 0.
    for (const auto& line : status)
        if (line.startsWith ("VmRSS:"))
            return (double) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

    return 0.0;
}
