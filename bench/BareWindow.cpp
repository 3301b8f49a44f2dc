// The benchmark's yardstick for the app's idle cost: what the framework alone
// costs with an empty window of the app's size and kind open. Built from the
// same JUCE modules, with the same flags, as the app; it has no panel, no MIDI
// and nothing of the app's own.
#include <juce_gui_basics/juce_gui_basics.h>

/** One empty 800 by 600 window with a native title bar, until it is closed. */
class BareWindowApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Bare JUCE window"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    /** Opens the window. Message thread. */
    void initialise (const juce::String&) override
    {
        window = std::make_unique<Window> (getApplicationName());
    }

    /** Deletes the window after the message loop has ended. Message thread. */
    void shutdown() override
    {
        window = nullptr;
    }

    /** The empty window: closing it quits. */
    class Window final : public juce::DocumentWindow
    {
    public:
        explicit Window (const juce::String& name)
            : DocumentWindow (name,
                              juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                              DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setResizable (true, true);
            centreWithSize (800, 600);
            setVisible (true);
        }

        /** Quits the application. Message thread. */
        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }
    };

private:
    std::unique_ptr<Window> window;
};

START_JUCE_APPLICATION (BareWindowApplication)
