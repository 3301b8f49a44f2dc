#include "ChildProcess.h"
#include "ChildRecorder.h"
#include "PanelState.h"
#include "ProcessRelauncher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool hasChildProcess()
{
    int status = 0;
    return ! (waitpid (-1, &status, WNOHANG) == -1 && errno == ECHILD);
}

void reapChildren()
{
    int status = 0;
    while (waitpid (-1, &status, 0) > 0)
    {
    }
}

std::string ownExecutable()
{
    char path[4096] = {};
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return length > 0 ? std::string (path, (size_t) length) : std::string();
}

// Sets an environment variable for one test and restores the old state after it.
struct ScopedVariable
{
    ScopedVariable (const char* n, const std::string& value)
        : name (n)
    {
        if (auto* old = getenv (name))
            previous = std::string (old), hadPrevious = true;

        setenv (name, value.c_str(), 1);
    }

    ~ScopedVariable()
    {
        if (hadPrevious)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }

    const char* name;
    std::string previous;
    bool hadPrevious = false;
};

// Changes the working directory for one test.
struct ScopedWorkingDirectory
{
    explicit ScopedWorkingDirectory (const juce::File& folder)
        : previous (juce::File::getCurrentWorkingDirectory())
    {
        folder.setAsCurrentWorkingDirectory();
    }

    ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }

    juce::File previous;
};
} // namespace

// The new instance is this very executable, started with no arguments, this
// environment and working directory, and no descriptor but the standard three.
TEST (Restart, StartsTheRunningExecutableAfreshWithNothingInherited)
{
    reapChildren();

    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto recordPath = folder.getChildFile ("record").getFullPathName().toStdString();

    ScopedVariable record (ChildRecorder::recordFileVariable, recordPath);
    ScopedVariable marker ("VARNELO_TEST_MARKER", "passed on");
    ScopedWorkingDirectory workingDirectory (folder);

    // A descriptor this process leaves open for children must still not reach this one.
    int leaky[2];
    ASSERT_EQ (pipe (leaky), 0);

    const auto started = ProcessRelauncher::startNewInstance();
    close (leaky[0]);
    close (leaky[1]);
    ASSERT_TRUE (started);

    ChildRecorder::Record child;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ChildRecorder::read (recordPath, child); },
                                      30000));
    reapChildren();

    EXPECT_EQ (child.arguments, std::vector<std::string> { ownExecutable() });
    EXPECT_EQ (child.executable, ownExecutable());
    EXPECT_NE (std::find (child.environment.begin(), child.environment.end(), "VARNELO_TEST_MARKER=passed on"), child.environment.end());
    EXPECT_EQ (child.workingDirectory, folder.getFullPathName().toStdString());
    EXPECT_EQ (child.openDescriptors, (std::vector<int> { 0, 1, 2 }));

    folder.deleteRecursively();
}

// A copy of the tool started as "Varnelo-QA" through PATH, with arguments of
// its own, restarts itself: the new process must be the executable the kernel
// runs, not whatever argv[0], PATH or the working folder would name, get no
// arguments, and not inherit the descriptor the old process left open.
TEST (Restart, StartsTheExecutableTheKernelRunsNotWhatArgv0OrPathName)
{
    reapChildren();

    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    const auto bin = folder.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto recordPath = folder.getChildFile ("record").getFullPathName().toStdString();

    // Decoys under the name the process is started by, where a restart that
    // looked at argv[0] or PATH would find them; each records itself as such.
    const auto decoy = "#!/bin/sh\nprintf 'arg decoy\\nexe '\"$0\"'\\nend\\n' > '" + recordPath + "'\n";

    for (auto& place : { bin, folder })
    {
        const auto file = place.getChildFile ("Varnelo-QA");
        ASSERT_TRUE (file.replaceWithText (decoy));
        ASSERT_TRUE (file.setExecutePermission (true));
    }

    // Under the name "Varnelo-QA", with this environment alone, in the folder.
    ChildProcess::Options options;
    options.program = ownExecutable();
    options.command = { "Varnelo-QA", "--an-argument" };
    options.environment = { std::string (ChildRecorder::relaunchVariable) + "=1",
                            std::string (ChildRecorder::recordFileVariable) + "=" + recordPath,
                            "PATH=" + bin.getFullPathName().toStdString() };
    options.environmentOnly = true;
    options.workingDirectory = folder.getFullPathName().toStdString();
    options.input = options.output = ChildProcess::Stream::inherit;
    options.errors = ChildProcess::Errors::inherit;

    std::unique_ptr<ChildProcess> parent;
    ASSERT_NO_THROW (parent = std::make_unique<ChildProcess> (options));
    EXPECT_EQ (parent->waitForExit (-1), std::optional<int> (0)) << "the restart started nothing";
    parent.reset();

    ChildRecorder::Record child;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ChildRecorder::read (recordPath, child); },
                                      30000));
    reapChildren();

    EXPECT_EQ (child.executable, ownExecutable());
    EXPECT_EQ (child.arguments, std::vector<std::string> { ownExecutable() });
    EXPECT_EQ (child.openDescriptors, (std::vector<int> { 0, 1, 2 }));

    folder.deleteRecursively();
}

TEST (Restart, AnExecutableThatCannotBeStartedIsAFailure)
{
    juce::TemporaryFile notExecutable;
    ASSERT_TRUE (notExecutable.getFile().replaceWithText ("not a program"));

    EXPECT_FALSE (ProcessRelauncher::startDetached ("/nonexistent/Varnelo-QA"));
    EXPECT_FALSE (ProcessRelauncher::startDetached (notExecutable.getFile().getFullPathName().toRawUTF8()));
    EXPECT_FALSE (hasChildProcess());
}

// Clicking any mirrored button toggles it and does nothing else: no process
// is started and no other control changes.
TEST (Restart, OtherButtonsToggleAndStartNothing)
{
    reapChildren();

    MainComponent panel;
    PanelControls controls (panel);
    waitForPostedUpdates (panel);

    for (auto& [name, control] : controls.all())
    {
        auto* button = dynamic_cast<juce::Button*> (control);

        if (button == nullptr || name == "restart")
            continue;

        SCOPED_TRACE (name);
        const auto before = snapshot (controls);
        const auto wasOn = button->getToggleState();

        button->triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return button->getToggleState() != wasOn; }));
        EXPECT_FALSE (hasChildProcess());

        expectUnchangedExcept (before, snapshot (controls), { name });
    }
}

namespace
{
// The area of a button where its text is drawn: the pixels that differ
// from the same button drawn without text.
juce::Rectangle<int> textArea (juce::TextButton& button)
{
    const auto withText = button.createComponentSnapshot (button.getLocalBounds());
    const auto text = button.getButtonText();
    button.setButtonText ({});
    const auto withoutText = button.createComponentSnapshot (button.getLocalBounds());
    button.setButtonText (text);

    juce::Rectangle<int> area;

    for (int y = 0; y < withText.getHeight(); ++y)
        for (int x = 0; x < withText.getWidth(); ++x)
            if (withText.getPixelAt (x, y) != withoutText.getPixelAt (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

    return area;
}
} // namespace

// At 18 pixels wide the standard look leaves room for an ellipsis only; the
// "#" must show whole, as tall as a digit on a pad.
TEST (Restart, TheRestartButtonShowsItsLabelWhole)
{
    MainComponent panel;
    PanelControls controls (panel);
    ASSERT_EQ (controls.restart->getWidth(), 18);
    ASSERT_EQ (controls.restart->getButtonText(), "#");

    const auto hash = textArea (*controls.restart);

    controls.pads[0]->setButtonText ("8");
    const auto digit = textArea (*controls.pads[0]);

    EXPECT_GE (hash.getHeight(), digit.getHeight() - 2) << "the label is drawn cut short";
    EXPECT_GE (hash.getWidth(), 6);
    EXPECT_LE (hash.getWidth(), controls.restart->getWidth());
}
