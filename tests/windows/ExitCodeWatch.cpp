// Reports the Windows exit code of another process: it waits (up to five
// minutes, so that it can be started before that process) until a process
// with the given executable name runs, other than those whose process IDs
// follow the name (it prints "looking for NAME" as it starts to look), then
// prints "watching PID", waits
// for that process to end and prints "exit code N". Under Wine this is the
// code the program itself passed to ExitProcess, as Wine's server recorded
// it: the status of the wine process on the Unix side can differ from it
// when Wine's own threads fault after the program has exited.
// Usage: ExitCodeWatch NAME [PID_TO_SKIP...]; exits with 0 once it reported,
// 1 if no such process came, 2 if it could not be opened.
#ifndef NOMINMAX
    #define NOMINMAX
#endif
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace
{
DWORD findProcess (const char* name, const std::set<DWORD>& skipped)
{
    const auto snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);

    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;

    PROCESSENTRY32 entry {};
    entry.dwSize = sizeof (entry);
    DWORD found = 0;

    for (auto more = Process32First (snapshot, &entry); more && found == 0; more = Process32Next (snapshot, &entry))
        if (_stricmp (entry.szExeFile, name) == 0 && skipped.count (entry.th32ProcessID) == 0)
            found = entry.th32ProcessID;

    CloseHandle (snapshot);
    return found;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::fprintf (stderr, "Usage: ExitCodeWatch NAME [PID_TO_SKIP...]\n");
        return 2;
    }

    std::set<DWORD> skipped;

    for (int i = 2; i < argc; ++i)
        skipped.insert ((DWORD) std::strtoul (argv[i], nullptr, 10));

    std::printf ("looking for %s\n", argv[1]);
    std::fflush (stdout);
    DWORD id = 0;

    for (int tries = 0; tries < 3000 && id == 0; ++tries)
        if ((id = findProcess (argv[1], skipped)) == 0)
            Sleep (100);

    if (id == 0)
    {
        std::printf ("no process %s\n", argv[1]);
        return 1;
    }

    const auto process = OpenProcess (SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);

    if (process == nullptr)
    {
        std::printf ("cannot open process %lu\n", (unsigned long) id);
        return 2;
    }

    std::printf ("watching %lu\n", (unsigned long) id);
    std::fflush (stdout);
    WaitForSingleObject (process, INFINITE);

    DWORD code = 0;
    GetExitCodeProcess (process, &code);
    std::printf ("exit code %lu\n", (unsigned long) code);
    std::fflush (stdout);
    CloseHandle (process);
    return 0;
}
