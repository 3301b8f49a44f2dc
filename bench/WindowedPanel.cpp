#include "WindowedPanel.h"
#include "PanelPalette.h"

WindowedPanel::WindowedPanel()
    : DocumentWindow (JUCE_APPLICATION_NAME_STRING, PanelPalette::background(), allButtons)
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&panel, true);
    // Away from the pointer, which Xvfb leaves in the middle of its screen:
    // a hovered button would change state on its own.
    setTopLeftPosition (0, 0);
    setVisible (true);
}

WindowedPanel::~WindowedPanel()
{
    clearContentComponent();
}

void WindowedPanel::paint (juce::Graphics& g)
{
    ++frames;
    DocumentWindow::paint (g);
}
