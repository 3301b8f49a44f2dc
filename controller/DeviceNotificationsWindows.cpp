// The system's notifications on Windows: the configuration manager calls
// back, on a thread of its own pool, whenever a device interface arrives or
// is removed. The callback cannot say which MIDI input a removal was, so a
// removal counts as the wired input's: reopening it costs a few milliseconds.
// CM_Register_Notification (Windows 8 on) is looked up at run time, so the
// executable still starts where it is missing; the poll then works alone.
#ifndef WINVER
    #define WINVER 0x0602
#endif
#ifndef _WIN32_WINNT
    #define _WIN32_WINNT 0x0602
#endif
#ifndef NOMINMAX
    #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
    #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cfgmgr32.h>

#include "DeviceNotifications.h"

struct DeviceNotifications::Native
{
    explicit Native (DeviceNotifications& ownerToTell)
        : owner (ownerToTell)
        , library (LoadLibraryW (L"cfgmgr32.dll"))
    {
        if (library == nullptr)
            return;

        using Register = CONFIGRET (WINAPI*) (PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK, PHCMNOTIFICATION);
        unregister = reinterpret_cast<Unregister> (reinterpret_cast<void*> (GetProcAddress (library, "CM_Unregister_Notification")));
        const auto registerNotification = reinterpret_cast<Register> (reinterpret_cast<void*> (GetProcAddress (library, "CM_Register_Notification")));

        if (registerNotification == nullptr || unregister == nullptr)
            return;

        CM_NOTIFY_FILTER filter {};
        filter.cbSize = sizeof (filter);
        filter.Flags = CM_NOTIFY_FILTER_FLAG_ALL_INTERFACE_CLASSES;
        filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;

        if (registerNotification (&filter, this, &Native::notified, &notification) != CR_SUCCESS)
            notification = nullptr;
    }

    ~Native()
    {
        // Waits for a callback in progress to return.
        if (notification != nullptr)
            unregister (notification);

        if (library != nullptr)
            FreeLibrary (library);
    }

    bool isListening() const { return notification != nullptr; }

private:
    using Unregister = CONFIGRET (WINAPI*) (HCMNOTIFICATION);

    // A thread of the configuration manager's.
    static DWORD CALLBACK notified (HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA, DWORD)
    {
        auto& native = *static_cast<Native*> (context);

        if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL)
            native.owner.inputWent ({ {}, true });
        else if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL)
            native.owner.inputsChanged();

        return ERROR_SUCCESS;
    }

    DeviceNotifications& owner;
    HMODULE library = nullptr;
    Unregister unregister = nullptr;
    HCMNOTIFICATION notification = nullptr;
};

DeviceNotifications::DeviceNotifications (std::function<void()> wakeToCall)
    : wake (std::move (wakeToCall))
    , native (std::make_unique<Native> (*this))
{
}

DeviceNotifications::~DeviceNotifications() = default;

bool DeviceNotifications::isListening() const
{
    return native->isListening();
}

// The configuration manager is there from the start: nothing to wait for.
void DeviceNotifications::listenIfNotYet()
{
}
