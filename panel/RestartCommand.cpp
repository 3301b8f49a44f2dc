#include "MainComponent.h"
#include "ProcessRelauncher.h"

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button != &restartButton)
        return;

    resetControlColours (juce::Colours::darkred);

    // The quit joins the queue behind the colour updates, so they still run
    // before the loop ends, however long a backlog of controller updates is
    // ahead of them: once the quit is posted the loop takes no new message,
    // and the queue applies a long backlog over several messages. A failed
    // launch leaves the tool running; a later click tries again.
    if (ProcessRelauncher::startNewInstance())
    {
        PostedUpdate quit;
        quit.kind = PostedUpdate::Kind::quitApplication;
        updateQueue.post (std::move (quit));
    }
}
