#pragma once

#include <string>
#include <vector>

/** A child process that writes down what it was started with: its arguments,
    environment, working directory, open descriptors and the executable the
    kernel runs. The restart tests start the test executable itself this way. */
struct ChildRecorder final
{
    /** The variable that names the record file; its presence makes main() record. */
    static constexpr const char* recordFileVariable = "VARNELO_TEST_CHILD_RECORD";

    /** The variable whose presence makes main() restart this executable as the
        tool's restart does, and end; the new process finds the record variable. */
    static constexpr const char* relaunchVariable = "VARNELO_TEST_RELAUNCH";

    /** If this process was started to record, writes the record and returns true. */
    static bool recordIfAsked (int argc, char** argv);

    /** If this process was started to restart itself, does so with a descriptor
        of its own left open for children, and returns true; exitCode tells
        whether the restart started a process (0) or not (1). */
    static bool relaunchIfAsked (int& exitCode);

    struct Record
    {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string workingDirectory;
        std::vector<int> openDescriptors;
        std::string executable; // as /proc/self/exe names it
    };

    /** Reads a record written by a child; false if the file is not complete yet. */
    static bool read (const std::string& path, Record& record);
};
