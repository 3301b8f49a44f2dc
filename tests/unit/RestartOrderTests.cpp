#include "ChildRecorder.h"
#include "PanelState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace
{
// Runs in a process of its own (the quit it ends with ends that process's
// message loop for good): fills the queue with a backlog of presses, clicks
// "#", runs the loop until the quit ends it and exits with 0 only if every
// mirrored control shows the reset by then. A launch that starts this
// executable again only records and ends.
[[noreturn]] void restartBehindABacklog (const std::string& recordPath)
{
    setenv (ChildRecorder::recordFileVariable, recordPath.c_str(), 1);

    auto panel = std::make_unique<MainComponent>();
    PanelControls controls (*panel);
    waitForPostedUpdates (*panel);

    // Every mirrored button pressed and both faders moved, over and over: far
    // more updates than the loop applies in one go.
    for (int round = 0; round < 4000; ++round)
    {
        for (int number = 30; number <= 43; ++number)
            panel->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, number, 127));

        for (int note = 52; note <= 67; ++note)
            panel->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));

        panel->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 73, round % 128));
        panel->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 74, round % 128));
        panel->handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 75, 127));
    }

    // Once the quit is posted the loop takes no new message, so what the
    // controls show then is what the window shows as it closes.
    controls.restart->triggerClick();
    const auto quit = runMessageLoopUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }, 120000);

    int failures = 0;

    if (! quit)
    {
        std::fprintf (stderr, "the restart did not end the loop\n");
        ++failures;
    }

    for (auto& [name, control] : controls.all())
    {
        if (name == "restart" || name == "label")
            continue;

        const auto state = stateOf (control);
        const auto normal = state.buttonState < 0 || state.buttonState == (int) juce::Button::buttonNormal;

        if (state.colour != juce::Colours::darkred || ! normal)
        {
            std::fprintf (stderr, "%s: colour %s, state %d\n", name.toRawUTF8(), state.colour.toDisplayString (true).toRawUTF8(), state.buttonState);
            ++failures;
        }
    }

    int status = 0;
    while (wait (&status) > 0)
    {
    }

    // No destructors: the loop has ended for good, and the panel is left as it is.
    std::fflush (stderr);
    std::_Exit (failures == 0 ? 0 : 1);
}
} // namespace

// Controller updates may still be queued when "#" is clicked; the reset that
// the click posts runs all the same before the old instance's loop ends, so
// its window goes dark red before it closes.
TEST (RestartOrder, TheResetRunsBeforeTheQuitBehindABacklog)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The process that runs the restart starts this test afresh: it finds the
    // record's path in its environment rather than making a new one.
    constexpr auto pathVariable = "VARNELO_TEST_ORDER_RECORD";
    juce::TemporaryFile record;

    if (std::getenv (pathVariable) == nullptr)
        setenv (pathVariable, record.getFile().getFullPathName().toRawUTF8(), 1);

    const std::string recordPath = std::getenv (pathVariable);

    EXPECT_EXIT (restartBehindABacklog (recordPath), testing::ExitedWithCode (0), "");

    // The launch did happen: the new instance wrote down how it was started.
    ChildRecorder::Record child;
    EXPECT_TRUE (ChildRecorder::read (recordPath, child));
    std::remove (recordPath.c_str());
    unsetenv (pathVariable);
}
