#pragma once

#include "MainComponent.h"
#include "XImageFlush.h"

/** The real panel in a real window on the screen, as the app shows it (its
    paint passes' images flushed to the X server as the app's window does),
    with a count of the frames the window paints. Message thread. */
class WindowedPanel final : public juce::DocumentWindow
{
public:
    /** Puts a new panel in a window at the screen's top-left corner and shows it. */
    WindowedPanel();

    ~WindowedPanel() override;

    /** Counts the frame, then paints as any window does. */
    void paint (juce::Graphics& g) override;

    /** As the app's window: the pass's image goes to the screen once the pass is over. */
    void paintOverChildren (juce::Graphics&) override { imageFlush.paintPassEnded(); }

    MainComponent& getPanel() { return panel; }

    /** Frames painted so far. */
    int framesPainted() const { return frames; }

private:
    MainComponent panel;
    int frames = 0;
    XImageFlush imageFlush;

    JUCE_DECLARE_NON_COPYABLE (WindowedPanel)
};
