#pragma once

#include <string>
#include <vector>

/** A child process that writes down what it was started with: its arguments,
    environment, working directory and open descriptors. The restart tests
    start the test executable itself this way. */
struct ChildRecorder final
{
    /** The variable that names the record file; its presence makes main() record. */
    static constexpr const char* recordFileVariable = "VARNELO_TEST_CHILD_RECORD";

    /** If this process was started to record, writes the record and returns true. */
    static bool recordIfAsked (int argc, char** argv);

    struct Record
    {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string workingDirectory;
        std::vector<int> openDescriptors;
    };

    /** Reads a record written by a child; false if the file is not complete yet. */
    static bool read (const std::string& path, Record& record);
};
