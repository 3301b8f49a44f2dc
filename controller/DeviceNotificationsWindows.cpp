// The system's notifications on Windows: the configuration manager calls
// back, on a thread of its own pool, whenever a device interface of any class
// arrives or is removed, with the interface's path. A removal names that path,
// and counts as the wired input's only where it is the path JUCE names the
// input by (see Removal::covers); an arrival only wakes the watch.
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

#include <cstddef>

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
    static DWORD CALLBACK notified (HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA data, DWORD dataSize)
    {
        auto& native = *static_cast<Native*> (context);

        if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL)
            native.owner.inputWent (Removal::ofDeviceInterface (interfacePath (data, dataSize)));
        else if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL)
            native.owner.inputsChanged();

        return ERROR_SUCCESS;
    }

    // The path of the interface a notification is about, read no further than
    // the data the system gave; empty where it gave none.
    static juce::String interfacePath (PCM_NOTIFY_EVENT_DATA data, DWORD dataSize)
    {
        constexpr auto linkOffset = offsetof (CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink);

        if (data == nullptr || data->FilterType != CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE || dataSize <= linkOffset)
            return {};

        const auto longest = (dataSize - linkOffset) / sizeof (WCHAR);
        const juce::CharPointer_UTF16 link (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (data->u.DeviceInterface.SymbolicLink));
        return juce::String (link, longest);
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
