// The system's notifications on Linux are the sequencer's announcements,
// which the tool's own sequencer client reads beside the controller's
// messages (SequencerInput) and tells this object of: it keeps no client
// and no thread of its own.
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
    return heardByAnother;
}
