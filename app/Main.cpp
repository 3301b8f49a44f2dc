#include "MainComponent.h"

#if JUCE_LINUX
    #include "XEventCatchUp.h"
#endif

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

    /** The one window: a native title bar around the panel, which it owns. */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (juce::String name)
            : DocumentWindow (name,
                              juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                              DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (new MainComponent(), true);
            setResizable (true, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        /** Any request to close the window quits the application; the window goes at shutdown. Message thread. */
        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
#if JUCE_WINDOWS
        // JUCE's Windows windows hand their pending repaints to the system at
        // each vertical blank of the display, which JUCE waits for through
        // DXGI. Where that wait fails (under Wine, whose WaitForVBlank is a
        // stub) nothing would be redrawn after the first paint; so whenever
        // no vertical blank has come since its last tick, this hands them
        // over itself. Message thread, as the vertical-blank callback.
        struct RepaintFallback final : private juce::Timer
        {
            explicit RepaintFallback (juce::Component& w)
                : window (w)
            {
                startTimerHz (30);
            }

            ~RepaintFallback() override { stopTimer(); }

            void timerCallback() override
            {
                if (! std::exchange (vBlankSeen, false))
                    if (auto* peer = window.getPeer())
                        peer->performAnyPendingRepaintsNow();
            }

            juce::Component& window;
            bool vBlankSeen = false;
            juce::VBlankAttachment vBlankAttachment { &window, [this] { vBlankSeen = true; } };
        };

        RepaintFallback repaintFallback { *this };
#endif

#if JUCE_LINUX
        // A close request or a click is never left waiting behind painting
        // or a MIDI flood; the panel's count of applied updates tells it when
        // the message thread has been kept busy.
        XEventCatchUp xEventCatchUp { *this, [this] {
                                         auto* panel = dynamic_cast<MainComponent*> (getContentComponent());
                                         return panel != nullptr ? panel->getUpdatesApplied() : std::uint64_t {};
                                     } };
#endif

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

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
