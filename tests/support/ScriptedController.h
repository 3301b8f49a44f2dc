#pragma once

#include <string>

/** A controller that a test drives with the virtual controller's script
    lines ("cc 75 127", "note 64 100", "wait 25", "unplug", "plug", ...):
    in a process of its own, or a sequencer client of the test's own. */
class ScriptedController
{
public:
    virtual ~ScriptedController() = default;

    /** Hands the controller one or more script lines. Test thread. */
    virtual void send (const std::string& lines) = 0;
};
