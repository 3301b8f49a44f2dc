// The one way the tests and the benchmark start a child process, with real
// children (sh): its streams go where they are asked to, its environment and
// folder are the ones given, its exit status comes back, and one that still
// runs when its object goes is ended with everything it started.
#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>

namespace
{
ChildProcess::Options shell (const std::string& script)
{
    ChildProcess::Options options;
    options.command = { "sh", "-c", script };
    return options;
}

// Whether a process of this ID still runs: not there, or a zombie, counts as not.
bool runs (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isNotEmpty() && stat.fromLastOccurrenceOf (")", false, false).trim().substring (0, 1) != "Z";
}
} // namespace

// Each way its output and errors can go, read back from the pipe or the file.
TEST (ChildProcess, ItsStreamsGoWhereTheyAreAsked)
{
    const juce::TemporaryFile file;
    const auto path = file.getFile().getFullPathName().toStdString();

    struct Case
    {
        const char* what;
        ChildProcess::Stream output;
        ChildProcess::Errors errors;
        const char* expected; // what the pipe or the file holds
    };

    const Case cases[] = {
        { "output to the pipe, errors nowhere", ChildProcess::Stream::pipe, ChildProcess::Errors::nowhere, "got hello\n" },
        { "output and errors to the pipe", ChildProcess::Stream::pipe, ChildProcess::Errors::withOutput, "got hello\nto errors\n" },
        { "output and errors to the file", ChildProcess::Stream::file, ChildProcess::Errors::withOutput, "got hello\nto errors\n" },
        { "output to the file, errors nowhere", ChildProcess::Stream::file, ChildProcess::Errors::nowhere, "got hello\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto options = shell ("read line; echo \"got $line\"; echo 'to errors' >&2; exit 3");
        options.input = ChildProcess::Stream::pipe;
        options.output = c.output;
        options.outputFile = path;
        options.errors = c.errors;

        ChildProcess child (options);
        ASSERT_TRUE (child.write ("hello\n"));
        child.closeInput();

        std::string text;

        if (c.output == ChildProcess::Stream::pipe)
        {
            EXPECT_TRUE (child.readOutput (text, 10000)) << "the pipe did not close";
        }

        EXPECT_EQ (child.waitForExit (10000), std::optional<int> (3));

        if (c.output == ChildProcess::Stream::file)
            text = file.getFile().loadFileAsString().toStdString();

        EXPECT_EQ (text, c.expected);
    }
}

// A given entry takes the place of an inherited one of its name; with
// environmentOnly nothing is inherited; the folder is the one given.
TEST (ChildProcess, ItsEnvironmentAndFolderAreTheOnesGiven)
{
    setenv ("VARNELO_CHILD_INHERITED", "inherited", 1);
    setenv ("VARNELO_CHILD_REPLACED", "old", 1);

    struct Case
    {
        const char* what;
        bool environmentOnly;
        const char* expected;
    };

    const Case cases[] = {
        { "inherited, with one entry replaced", false, "inherited|new|/\n" },
        { "the given entries alone", true, "|new|/\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto options = shell ("echo \"$VARNELO_CHILD_INHERITED|$VARNELO_CHILD_REPLACED|$(pwd)\"");
        options.environment = { "VARNELO_CHILD_REPLACED=new" };
        options.environmentOnly = c.environmentOnly;
        options.workingDirectory = "/";
        options.output = ChildProcess::Stream::pipe;

        ChildProcess child (options);
        std::string text;
        EXPECT_TRUE (child.readOutput (text, 10000));
        EXPECT_EQ (text, c.expected);
    }

    unsetenv ("VARNELO_CHILD_INHERITED");
    unsetenv ("VARNELO_CHILD_REPLACED");
}

TEST (ChildProcess, ASignalThatEndsItShowsInItsStatus)
{
    ChildProcess child (shell ("kill -TERM $$"));
    EXPECT_EQ (child.waitForExit (10000), std::optional<int> (128 + SIGTERM));
}

// One that still runs is killed as its object goes, in its own process group
// with what it started; a wait that runs out says so and leaves it running.
TEST (ChildProcess, OneThatStillRunsGoesWithItsObjectAndWhatItStarted)
{
    int child = -1, grandchild = -1;

    {
        auto options = shell ("sleep 300 & echo $!; wait");
        options.output = ChildProcess::Stream::pipe;
        options.ownProcessGroup = true;
        ChildProcess process (options);
        child = process.pid();

        std::string text;
        process.readOutput (text, 300); // the pipe stays open: sleep holds it
        grandchild = juce::String (text).getIntValue();
        ASSERT_GT (grandchild, 0) << "no process ID in '" << text << "'";

        EXPECT_EQ (process.waitForExit (50), std::nullopt);
        EXPECT_TRUE (process.isRunning());
        EXPECT_TRUE (runs (grandchild));
    }

    EXPECT_FALSE (runs (child));

    for (int i = 0; i < 500 && runs (grandchild); ++i)
        juce::Thread::sleep (10);

    EXPECT_FALSE (runs (grandchild)) << "what it started outlived it";
}

TEST (ChildProcess, AProgramThatCannotBeStartedThrows)
{
    ChildProcess::Options options;
    options.command = { "varnelo-no-such-program" };
    EXPECT_THROW (ChildProcess { options }, std::runtime_error);
}
