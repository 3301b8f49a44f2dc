// The restart through the real Win32 path: a stand-in for the tool
// (RestartRecorder.exe, beside this test program) restarts itself with the
// tool's ProcessRelauncher, and the new process writes down what it got.
#ifndef NOMINMAX
    #define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
juce::File recorder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("RestartRecorder.exe");
}

// Sets an environment variable for as long as it lives; children inherit it.
struct ScopedVariable final
{
    ScopedVariable (const char* nameToSet, const juce::String& value)
        : name (nameToSet)
    {
        SetEnvironmentVariableW (name.toWideCharPointer(), value.toWideCharPointer());
    }

    ~ScopedVariable() { SetEnvironmentVariableW (name.toWideCharPointer(), nullptr); }

    juce::String name;
};

// The record's lines, once the new process has written all of it.
juce::StringArray waitForRecord (const juce::File& file)
{
    for (int i = 0; i < 300; ++i)
    {
        const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trim());

        if (lines.contains ("end"))
            return lines;

        juce::Thread::sleep (50);
    }

    return {};
}
} // namespace

TEST (WindowsRestart, StartsItsOwnExecutableWithNoArgumentsAndNoInheritedHandle)
{
    ASSERT_TRUE (recorder().existsAsFile()) << recorder().getFullPathName();

    const juce::TemporaryFile recordFile;
    const ScopedVariable recordVariable ("VARNELO_TEST_CHILD_RECORD", recordFile.getFile().getFullPathName());
    const ScopedVariable relaunchVariable ("VARNELO_TEST_RELAUNCH", "1");

    // Started with arguments of its own, which the new instance must not get.
    juce::ChildProcess running;
    ASSERT_TRUE (running.start (juce::StringArray { recorder().getFullPathName(), "--some-argument", "a b" }, 0));
    ASSERT_TRUE (running.waitForProcessToFinish (30000));
    ASSERT_EQ (running.getExitCode(), 0u) << "the restart started no process";

    const auto lines = waitForRecord (recordFile.getFile());
    ASSERT_FALSE (lines.isEmpty()) << "the new process wrote no record";

    const auto executable = recorder().getFullPathName();
    EXPECT_TRUE (lines.contains ("executable: " + executable)) << lines.joinIntoString ("\n");
    // Given no command line, Windows hands the new process its own path alone
    // (Wine in quotes).
    juce::String commandLine;

    for (const auto& line : lines)
        if (line.startsWith ("command line: "))
            commandLine = line.fromFirstOccurrenceOf ("command line: ", false, false);

    EXPECT_EQ (commandLine.unquoted(), executable);
    juce::StringArray arguments;

    for (const auto& line : lines)
        if (line.startsWith ("argument: "))
            arguments.add (line.fromFirstOccurrenceOf ("argument: ", false, false));

    EXPECT_EQ (arguments, juce::StringArray { executable });
    EXPECT_TRUE (lines.contains ("inheritable handle named: yes")) << "the environment was not passed on";
    EXPECT_TRUE (lines.contains ("inheritable handle open here: no")) << "a handle was inherited";
}
