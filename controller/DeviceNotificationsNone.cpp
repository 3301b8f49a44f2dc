// Where the system's notifications are not used (macOS), the watch's poll
// alone finds every change.
#include "DeviceNotifications.h"

struct DeviceNotifications::Native
{
};

DeviceNotifications::DeviceNotifications (std::function<void()> wakeToCall)
    : wake (std::move (wakeToCall))
    , native (std::make_unique<Native>())
{
}

DeviceNotifications::~DeviceNotifications() = default;

bool DeviceNotifications::isListening() const
{
    return false;
}
