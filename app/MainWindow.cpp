/*
 * Sizes the window to its panel, and turns a close into an application quit.
 */
#include "MainWindow.h"
#include "PanelPalette.h"

MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name, PanelPalette::background(), DocumentWindow::allButtons)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    // The size is already the panel's, from setContentOwned's true above, so this only centres.
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void MainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

#if JUCE_LINUX
void MainWindow::paintOverChildren (juce::Graphics&)
{
    xImageFlush.paintPassEnded();
}
#endif
