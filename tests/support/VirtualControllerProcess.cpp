/*
 * Runs the controller program as a child whose input is a pipe and whose output is a temporary log
 * file. Script lines go in through send, and waitForOutput watches the log for the answer. After
 * finish the process pointer is null, so send throws, while output can still read the log until
 * the destructor removes it.
 */
#include "VirtualControllerProcess.h"
#include "MessageLoop.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

std::string VirtualControllerProcess::executable()
{
    return VARNELO_VIRTUAL_CONTROLLER;
}

VirtualControllerProcess::VirtualControllerProcess (std::vector<std::string> arguments)
{
    char logTemplate[] = "/tmp/varnelo-virtual-controller-XXXXXX";
    const auto logFd = mkstemp (logTemplate);

    if (logFd < 0)
        throw std::runtime_error ("cannot make the virtual controller's log");

    // Only the unique name is needed from here on; the child's output is directed to the file by
    // path.
    close (logFd);
    logPath = logTemplate;

    // Fed through its input; what it prints, errors too, goes to the log.
    ChildProcess::Options options;
    options.command = std::move (arguments);
    options.command.insert (options.command.begin(), executable());
    options.input = ChildProcess::Stream::pipe;
    options.output = ChildProcess::Stream::file;
    options.outputFile = logPath;
    options.errors = ChildProcess::Errors::withOutput;
    process = std::make_unique<ChildProcess> (options);
}

VirtualControllerProcess::~VirtualControllerProcess()
{
    // Told to end, so that a USB gadget it made is removed.
    if (process != nullptr)
    {
        process->signal (SIGTERM);
        finish();
    }

    unlink (logPath.c_str());
}

void VirtualControllerProcess::send (const std::string& lines)
{
    if (process == nullptr || ! process->write (lines + "\n"))
        throw std::runtime_error ("the virtual controller stopped reading");
}

bool VirtualControllerProcess::waitForOutput (const std::string& text, int limitMilliseconds) const
{
    // The whole log is read again at each check, so text printed before the call counts too.
    return runMessageLoopUntil ([&] { return output().find (text) != std::string::npos; }, limitMilliseconds);
}

int VirtualControllerProcess::finish()
{
    // A second call, or a child that gave no exit status, yields -1.
    if (process == nullptr)
        return -1;

    process->closeInput();
    const auto status = process->waitForExit (-1);
    process.reset();
    return status.value_or (-1);
}

std::string VirtualControllerProcess::output() const
{
    std::ifstream in (logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
