#include "DeviceNotifications.h"

bool DeviceNotifications::Removal::covers (const juce::String& inputIdentifier) const
{
    if (inputIdentifier.isEmpty())
        return false;

    return matchesPrefix ? inputIdentifier.startsWith (identifier) : inputIdentifier == identifier;
}

std::vector<DeviceNotifications::Removal> DeviceNotifications::takeRemovals()
{
    std::vector<Removal> taken;
    const juce::ScopedLock sl (removalsLock);
    taken.swap (removals);
    return taken;
}

void DeviceNotifications::inputWent (Removal removal)
{
    {
        const juce::ScopedLock sl (removalsLock);
        removals.push_back (std::move (removal));
    }

    wake();
}

void DeviceNotifications::inputsChanged()
{
    wake();
}
