#include "MainComponent.h"

void MainComponent::wireControllerAtStartup()
{
    // Registers for the controller if it is already there. connectedInputId
    // stays empty, so the watch's first pass wires it once more; the device
    // manager replaces the equal registration, so no message arrives twice.
    deviceWiring.addCallbackByName (ControllerWatch::controllerName);
}

void MainComponent::watchForController()
{
    while (! watchStopRequest.wait (0))
    {
        ControllerWatch::runPass (juce::MidiInput::getAvailableDevices(), connectedInputId, deviceWiring);

        // The pause ends early when the panel asks the loop to stop.
        watchStopRequest.wait (500);
    }
}

void MainComponent::stopWatch()
{
    watchStopRequest.signal();

    if (watchThread != nullptr && watchThread->joinable())
        watchThread->join();
}
