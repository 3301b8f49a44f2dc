#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A see-through component laid over the whole of another (a window's
    content), and so the last of its children painted in each paint pass:
    it calls its function at the end of every pass that paints any of the
    content. Header only, for the tests and the benchmark. Message thread. */
class PaintPassWatcher final : public juce::Component
{
public:
    /** Lays itself over the content, taking no clicks. Message thread. */
    PaintPassWatcher (juce::Component& content, std::function<void()> passEnding)
        : onPassEnd (std::move (passEnding))
    {
        setInterceptsMouseClicks (false, false);
        setBounds (content.getLocalBounds());
        content.addAndMakeVisible (this);
    }

    ~PaintPassWatcher() override
    {
        if (auto* content = getParentComponent())
            content->removeChildComponent (this);
    }

    /** Paints nothing; calls the function. Message thread. */
    void paint (juce::Graphics&) override { onPassEnd(); }

private:
    std::function<void()> onPassEnd;

    JUCE_DECLARE_NON_COPYABLE (PaintPassWatcher)
};
