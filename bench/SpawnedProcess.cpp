/*
 * Starts a child process and measures it from outside. The constructor turns JUCE strings into the
 * options ChildProcess takes, and the process id it keeps then names the /proc directory that the
 * measuring methods read afresh on each call. A failed start leaves no child and an id of -1, so
 * the process counts as ended and its /proc files read as empty. Figures must be read before the
 * process is reaped, as its /proc entry goes with it.
 */
#include "SpawnedProcess.h"

#include <csignal>
#include <stdexcept>
#include <unistd.h>

SpawnedProcess::SpawnedProcess (const juce::StringArray& command, const juce::StringArray& extraEnvironment, const juce::String& outputFile)
{
    ChildProcess::Options options;

    for (const auto& word : command)
        options.command.push_back (word.toStdString());

    for (const auto& entry : extraEnvironment)
        options.environment.push_back (entry.toStdString());

    if (outputFile.isNotEmpty())
    {
        options.output = ChildProcess::Stream::file;
        options.outputFile = outputFile.toStdString();
    }

    started = std::chrono::steady_clock::now();

    try
    {
        child = std::make_unique<ChildProcess> (options);
        pid = child->pid();
    }
    catch (const std::runtime_error&)
    {
    }
}

SpawnedProcess::~SpawnedProcess() = default;

bool SpawnedProcess::isRunning()
{
    return child != nullptr && child->isRunning();
}

bool SpawnedProcess::waitForExit (int limitMilliseconds)
{
    return child == nullptr || child->waitForExit (limitMilliseconds).has_value();
}

void SpawnedProcess::terminate()
{
    if (isRunning())
    {
        child->signal (SIGTERM);

        // SIGKILL cannot be caught or ignored, so it follows only when SIGTERM has had ten seconds
        // to work.
        if (! waitForExit (10000))
            child->signal (SIGKILL);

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
    // Two separate scans, a moment apart; each thread listed in both counts in one of them only.
    return threadRunSeconds (true) + threadRunSeconds (false);
}

double SpawnedProcess::threadRunSeconds (bool framework) const
{
    // The first field of each thread's schedstat: its time on a CPU, in nanoseconds.
    double nanoseconds = 0.0;

    for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
    {
        // The first thread's id equals the process id. The name is trimmed because comm ends in a
        // newline.
        const auto isFramework = task.getFileName() == juce::String (pid) || task.getChildFile ("comm").loadFileAsString().trim() == "JUCE Timer";

        if (isFramework == framework)
            nanoseconds += task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    }

    return nanoseconds / 1e9;
}

double SpawnedProcess::residentMegabytes() const
{
    const auto status = juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString());

    // The kernel gives this figure in kB, and parsing stops at the unit: "204800 kB" becomes
    // 200.0.
    for (const auto& line : status)
        if (line.startsWith ("VmRSS:"))
            return (double) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

    return 0.0;
}
