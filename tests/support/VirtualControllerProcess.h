#pragma once

#include "ChildProcess.h"
#include "ScriptedController.h"

#include <memory>
#include <string>
#include <vector>

/** The virtual controller, run as a child process that the test feeds script
    lines through its standard input. What it prints goes to a log file that
    the test can wait on. */
class VirtualControllerProcess final : public ScriptedController
{
public:
    /** Starts the virtual controller with these arguments (for example "--name", "varnelo 2"). */
    explicit VirtualControllerProcess (std::vector<std::string> arguments = {});

    /** Ends the controller if it still runs; its port goes with it. */
    ~VirtualControllerProcess() override;

    /** Hands the controller one or more script lines. */
    void send (const std::string& lines) override;

    /** Runs the message loop until the controller's output holds this text;
        false if it does not within the limit, which only guards against a hang. */
    bool waitForOutput (const std::string& text, int limitMilliseconds = 30000) const;

    /** Closes the controller's input and waits for it to end; returns its exit status. */
    int finish();

    /** Everything the controller has printed so far. */
    std::string output() const;

    /** The virtual controller executable. */
    static std::string executable();

private:
    std::string logPath;
    std::unique_ptr<ChildProcess> process; // null once finished
};
