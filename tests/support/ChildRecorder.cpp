#include "ChildRecorder.h"
#include "ProcessRelauncher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

extern char** environ;

// The record is written to a temporary name and renamed into place, so a
// reader never sees half of it. One line per item, tagged by its kind.
bool ChildRecorder::recordIfAsked (int argc, char** argv)
{
    const char* path = std::getenv (recordFileVariable);

    if (path == nullptr)
        return false;

    // Descriptors first, before this process opens anything of its own.
    std::vector<int> descriptors;

    if (auto* dir = opendir ("/proc/self/fd"))
    {
        const auto own = dirfd (dir);

        while (auto* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;

            const auto fd = std::atoi (entry->d_name);

            if (fd != own)
                descriptors.push_back (fd);
        }

        closedir (dir);
    }

    char cwd[4096] = {};
    if (getcwd (cwd, sizeof (cwd)) == nullptr)
        cwd[0] = '\0';

    char executable[4096] = {};
    if (readlink ("/proc/self/exe", executable, sizeof (executable) - 1) < 0)
        executable[0] = '\0';

    const std::string temporary = std::string (path) + ".partial";

    {
        std::ofstream out (temporary);

        for (int i = 0; i < argc; ++i)
            out << "arg " << argv[i] << '\n';

        for (char** variable = environ; *variable != nullptr; ++variable)
            out << "env " << *variable << '\n';

        out << "cwd " << cwd << '\n';
        out << "exe " << executable << '\n';

        for (auto fd : descriptors)
            out << "fd " << fd << '\n';

        out << "end\n";
    }

    std::rename (temporary.c_str(), path);
    return true;
}

bool ChildRecorder::read (const std::string& path, Record& record)
{
    std::ifstream in (path);
    std::string line;
    auto complete = false;
    record = {};

    while (std::getline (in, line))
    {
        const auto space = line.find (' ');
        const auto tag = line.substr (0, space);
        const auto value = space == std::string::npos ? std::string() : line.substr (space + 1);

        if (tag == "arg")
            record.arguments.push_back (value);
        else if (tag == "env")
            record.environment.push_back (value);
        else if (tag == "cwd")
            record.workingDirectory = value;
        else if (tag == "exe")
            record.executable = value;
        else if (tag == "fd")
            record.openDescriptors.push_back (std::atoi (value.c_str()));
        else if (tag == "end")
            complete = true;
    }

    return complete;
}

bool ChildRecorder::relaunchIfAsked (int& exitCode)
{
    if (std::getenv (relaunchVariable) == nullptr)
        return false;

    // The new process records instead of restarting in its turn.
    unsetenv (relaunchVariable);

    // Left open across exec on purpose: the restart must still not pass it on.
    const auto leaky = open ("/dev/null", O_RDONLY);

    exitCode = ProcessRelauncher::startNewInstance() ? 0 : 1;

    if (leaky >= 0)
        close (leaky);

    return true;
}
