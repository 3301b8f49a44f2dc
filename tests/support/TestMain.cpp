#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if ! defined(_WIN32)
    #include "ChildRecorder.h"
#endif

int main (int argc, char** argv)
{
#if ! defined(_WIN32)
    // Started by a restart test as the "running tool": restart and end. The
    // new process it starts finds only the record variable.
    if (int exitCode = 0; ChildRecorder::relaunchIfAsked (exitCode))
        return exitCode;

    // Started by a restart test as the "new instance": write down what this
    // process was given, before anything else opens a file, and end.
    if (ChildRecorder::recordIfAsked (argc, argv))
        return 0;
#endif

    testing::InitGoogleTest (&argc, argv);

    // One message manager for the whole run, so every test can run the real
    // message loop for a while and look at what landed.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
