#include "MainComponent.h"
#include "ProcessRelauncher.h"

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button != &restartButton)
        return;

    // A failed launch leaves the tool running with nothing lost; a later
    // click tries again.
    if (! ProcessRelauncher::startNewInstance())
    {
        resetControlColours (juce::Colours::darkred);
        return;
    }

    // This instance is closing while the new one already mirrors the
    // controller: the controller updates still queued would only hold the
    // quit back for as long as a backlog lasts, applied to a window that is
    // going. They are dropped; then the reset and the quit join the queue,
    // so the reset runs before the loop ends (once the quit is posted the
    // loop takes no new message).
    updateQueue.discardPending();
    resetControlColours (juce::Colours::darkred);

    PostedUpdate quit;
    quit.kind = PostedUpdate::Kind::quitApplication;
    updateQueue.post (std::move (quit));
}
