#include "VirtualDisplay.h"

#include <csignal>
#include <stdexcept>

VirtualDisplay::VirtualDisplay (const juce::String& screen, Environment environment)
    : setsDisplay (environment == Environment::setDisplay)
{
    // It says what went wrong on the caller's stderr.
    const auto script = juce::String (VARNELO_VIRTUAL_DISPLAY);
    ChildProcess::Options options;
    options.command = { "bash", script.toStdString(), "--serve", screen.toStdString() };
    options.input = ChildProcess::Stream::pipe;
    options.output = ChildProcess::Stream::pipe;
    options.errors = ChildProcess::Errors::inherit;

    try
    {
        helper = std::make_unique<ChildProcess> (options);
    }
    catch (const std::runtime_error&)
    {
        error = "cannot run " + script;
        return;
    }

    // The helper prints the display's name on a line once Xvfb takes
    // connections and openbox runs; it keeps its output open after it. It
    // tries a few display numbers, each for a minute at most, before it
    // gives up (virtual_display.sh says why).
    std::string text;

    for (const auto end = juce::Time::getMillisecondCounter() + 250000;
         text.find ('\n') == std::string::npos && juce::Time::getMillisecondCounter() < end;)
        if (helper->readOutput (text, 10))
            break;

    const auto line = juce::String (text).upToFirstOccurrenceOf ("\n", false, false).trim();

    if (line.startsWithChar (':'))
    {
        name = line;

        if (setsDisplay)
            setenv ("DISPLAY", name.toRawUTF8(), 1);
    }
    else
    {
        error = "the virtual display did not start (tools/install-deps.sh test installs Xvfb and openbox)";
    }
}

VirtualDisplay::~VirtualDisplay()
{
    if (name.isNotEmpty() && setsDisplay)
        unsetenv ("DISPLAY");

    // Its input closed, the helper ends openbox and Xvfb, and itself; one
    // that has not ended after a while is told to, then killed as it goes.
    if (helper != nullptr)
    {
        helper->closeInput();

        if (! helper->waitForExit (10000).has_value())
        {
            helper->signal (SIGTERM);
            helper->waitForExit (10000);
        }
    }
}
