#pragma once

/** Starts the running executable again as a new, independent process.

    The new process gets no arguments, this process's environment and current
    directory, and no handle or descriptor of this one. It is neither waited for
    nor watched.
*/
namespace ProcessRelauncher
{
/** Starts the executable that the system says is running now; false if it could not. Any thread. */
bool startNewInstance();

#if ! defined(_WIN32)
/** Starts the executable at this path in the same way; false if it could not. Any thread. */
bool startDetached (const char* executablePath);
#endif
} // namespace ProcessRelauncher
