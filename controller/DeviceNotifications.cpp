#include "DeviceNotifications.h"

namespace
{
// JUCE's WinMM backend names an input by the path of the device interface its
// driver reports for it, or, where the driver reports none, by its name. (The
// WinRT backend, which MinGW builds leave out, names it by its container's
// GUID.) Only a path can be compared with the one in a removal.
bool isDeviceInterfacePath (const juce::String& inputIdentifier)
{
    return inputIdentifier.startsWith ("\\\\?\\");
}

// The inputs on one interface, a device with several ports, get the same path;
// JUCE then tells the further ones apart with "-2", "-3" and so on.
bool namesAnInputOn (const juce::String& path, const juce::String& inputIdentifier)
{
    if (inputIdentifier.equalsIgnoreCase (path))
        return true;

    if (! inputIdentifier.startsWithIgnoreCase (path + "-"))
        return false;

    const auto number = inputIdentifier.substring (path.length() + 1);
    return number.isNotEmpty() && number.containsOnly ("0123456789");
}
} // namespace

bool DeviceNotifications::Removal::covers (const juce::String& inputIdentifier) const
{
    if (inputIdentifier.isEmpty())
        return false;

    if (isDeviceInterface)
    {
        // An input named by its name, not its path, could be on any interface:
        // every removal counts as its own, as nothing better can be told, and
        // reopening it costs a few milliseconds.
        if (! isDeviceInterfacePath (inputIdentifier))
            return true;

        return namesAnInputOn (identifier, inputIdentifier);
    }

    return matchesPrefix ? inputIdentifier.startsWith (identifier) : inputIdentifier == identifier;
}

DeviceNotifications::Removal DeviceNotifications::Removal::ofDeviceInterface (const juce::String& symbolicLink)
{
    if (symbolicLink.isEmpty())
        return { {}, true };

    return { symbolicLink, false, true };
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

void DeviceNotifications::announcementsHeard (bool heard)
{
    heardByAnother = heard;

    // What may have changed while nothing was heard is looked at now.
    if (heard)
        wake();
}
