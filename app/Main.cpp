#include "MainWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

/** The application: one window holding the panel, and an orderly quit. */
class Varnelo_QA_TestApplication final : public juce::JUCEApplication
{
public:
    Varnelo_QA_TestApplication() = default;

    ~Varnelo_QA_TestApplication() override
    {
        mainWindow = nullptr;
    }

    const juce::String getApplicationName() override { return JUCE_APPLICATION_NAME_STRING; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    /** Opens the main window; the command line is ignored. Message thread. */
    void initialise (const juce::String&) override
    {
        // Without a display the window could not be built; say so and stop
        // instead of failing somewhere inside the windowing code.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << noDisplayMessage() << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        mainWindow.reset (new MainWindow (getApplicationName()));
    }

    /** Deletes the window, and with it the panel, after the message loop has ended. Message thread. */
    void shutdown() override
    {
        mainWindow = nullptr;
    }

    void anotherInstanceStarted (const juce::String&) override
    {
    }

    /** Ends the message loop; never refused. Message thread. */
    void systemRequestedQuit() override
    {
        juce::JUCEApplicationBase::quit();
    }

private:
    juce::String noDisplayMessage()
    {
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        return getApplicationName() + ": no graphical display could be opened"
               + (display.isEmpty() ? juce::String (" (DISPLAY is not set)") : " (DISPLAY is " + display + ")")
               + "; start it from a desktop session, or under Xvfb.";
    }

    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (Varnelo_QA_TestApplication)
