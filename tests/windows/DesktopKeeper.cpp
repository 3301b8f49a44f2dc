// Keeps Wine's desktop process up for a check: it opens a hidden window,
// prints "ready" once that worked and then waits until it is ended; exits
// with 1 at once if the window could not be opened.
// Under Wine the first window of a session starts the desktop process, and
// the process that opens it waits only some 10 seconds for it: on a slow
// machine that may be too short, and that process is left without a display
// driver, so none of its windows can be opened. The desktop process also
// ends about a second after the last process using the desktop. A check
// starts this until it is ready, and keeps it running while it runs the
// program it tests.
#ifndef NOMINMAX
    #define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

int main()
{
    if (CreateWindowExW (0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr) == nullptr)
        return 1;

    std::printf ("ready\n");
    std::fflush (stdout);

    for (;;)
    {
        MSG message;

        if (GetMessageW (&message, nullptr, 0, 0) <= 0)
            return 0;

        DispatchMessageW (&message);
    }
}
