/*
 * Carries a process's start-up state to another process through a text file: recordIfAsked writes
 * it in the child, read parses it in the test. Both sides share the line format, a tag, a space
 * and the value, so a change to one needs the same change in the other.
 */
#include "ChildRecorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

            // Listing the directory takes a descriptor itself, which shows up among the entries;
            // it was not inherited, so it is left out.
            if (fd != own)
                descriptors.push_back (fd);
        }

        closedir (dir);
    }

    char cwd[4096] = {};
    if (getcwd (cwd, sizeof (cwd)) == nullptr)
        cwd[0] = '\0';

    const std::string temporary = std::string (path) + ".partial";

    {
        // The stream's scope ends before the rename, so the file is flushed and closed by the time
        // it gets its final name.
        std::ofstream out (temporary);

        for (int i = 0; i < argc; ++i)
            out << "arg " << argv[i] << '\n';

        for (char** variable = environ; *variable != nullptr; ++variable)
            out << "env " << *variable << '\n';

        out << "cwd " << cwd << '\n';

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
        // Only the first space splits, so "env A=b c" gives the value "A=b c"; "end" has no space
        // and is all tag.
        const auto space = line.find (' ');
        const auto tag = line.substr (0, space);
        const auto value = space == std::string::npos ? std::string() : line.substr (space + 1);

        if (tag == "arg")
            record.arguments.push_back (value);
        else if (tag == "env")
            record.environment.push_back (value);
        else if (tag == "cwd")
            record.workingDirectory = value;
        else if (tag == "fd")
            record.openDescriptors.push_back (std::atoi (value.c_str()));
        else if (tag == "end")
            complete = true;
    }

    // A file that cannot be opened yields no lines, so it too counts as incomplete and leaves the
    // record empty.
    return complete;
}
