#include "ProcessRelauncher.h"

#if defined(_WIN32)

    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>

bool ProcessRelauncher::startNewInstance()
{
    STARTUPINFOW startupInfo {};
    startupInfo.cb = sizeof (startupInfo);
    PROCESS_INFORMATION processInfo {};

    // MAX_PATH code units, the terminating zero included. A path that fills
    // the buffer was cut short and is not launched.
    WCHAR executablePath[MAX_PATH] {};
    const auto length = GetModuleFileNameW (nullptr, executablePath, MAX_PATH);

    if (length == 0 || length >= MAX_PATH)
        return false;

    if (! CreateProcessW (executablePath, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startupInfo, &processInfo))
        return false;

    CloseHandle (processInfo.hProcess);
    CloseHandle (processInfo.hThread);
    return true;
}

#else

    #include <climits>
    #include <csignal>
    #include <spawn.h>
    #include <unistd.h>

    #if defined(__APPLE__)
        #include <mach-o/dyld.h>
    #endif

extern char** environ;

namespace
{
// Writes the running executable's path as the kernel names it, never one
// taken from argv[0] or PATH, into path; false if it cannot be read or does
// not fit.
bool readOwnExecutablePath (char (&path)[PATH_MAX])
{
    #if defined(__APPLE__)
    uint32_t size = sizeof (path);
    char unresolved[PATH_MAX];

    if (_NSGetExecutablePath (unresolved, &size) != 0)
        return false;

    return realpath (unresolved, path) != nullptr;
    #else
    const auto length = readlink ("/proc/self/exe", path, sizeof (path));

    if (length <= 0 || length >= (ssize_t) sizeof (path))
        return false;

    path[length] = '\0';
    return true;
    #endif
}

// Descriptors above the standard three never reach the child.
bool closeInheritedDescriptors (posix_spawn_file_actions_t& actions)
{
    #if defined(__APPLE__)
    // With POSIX_SPAWN_CLOEXEC_DEFAULT only the descriptors named here survive.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (posix_spawn_file_actions_addinherit_np (&actions, fd) != 0)
            return false;

    return true;
    #else
    return posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1) == 0;
    #endif
}
} // namespace

bool ProcessRelauncher::startNewInstance()
{
    char path[PATH_MAX];
    return readOwnExecutablePath (path) && startDetached (path);
}

bool ProcessRelauncher::startDetached (const char* executablePath)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;

    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return false;
    }

    // The child starts as a fresh start would: default signal handling and no
    // blocked signals, whatever this process has set up for itself.
    sigset_t allSignals, noSignals;
    sigfillset (&allSignals);
    sigemptyset (&noSignals);

    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;

    #if defined(__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
    #endif

    const auto ready = closeInheritedDescriptors (actions)
                       && posix_spawnattr_setflags (&attributes, flags) == 0
                       && posix_spawnattr_setsigdefault (&attributes, &allSignals) == 0
                       && posix_spawnattr_setsigmask (&attributes, &noSignals) == 0;

    pid_t child = 0;
    char* const arguments[] = { const_cast<char*> (executablePath), nullptr };

    const auto started = ready && posix_spawn (&child, executablePath, &actions, &attributes, arguments, environ) == 0;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return started;
}

#endif
