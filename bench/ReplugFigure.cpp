#include "ReplugFigure.h"
#include "ControllerConnection.h"
#include "FirstMessageClock.h"
#include "ReplugController.h"
#include "Spread.h"

#include <algorithm>
#include <iostream>
#include <random>
#include <thread>

namespace
{
using Clock = FirstMessageClock::Clock;
using Watching = ControllerConnection::Watching;

struct Replugs
{
    bool startupHeard = false;
    bool notificationsReceived = false;
    std::vector<double> milliseconds; // one a re-plug heard, sorted
    int misses = 0; // re-plugs not heard within the limit
};

// Arms the clock for a fresh value and sends it every millisecond until the
// tool hears it or the limit passes. The value counts up, so a message of an
// earlier round never passes for one of this round.
bool sendUntilHeard (ReplugController& controller, FirstMessageClock& clock, int value, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;

    while (! clock.heard() && Clock::now() < end)
    {
        controller.sendControllerMessage (FirstMessageClock::controllerNumber, value);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return clock.heard();
}

// Waits until the tool has closed its input from the controller: until the
// ports that were subscribed to the controller's are gone. The poll alone
// only finds a re-plug after a pass that saw the controller missing, so a
// re-plug made before that would go unnoticed for ever, and measure nothing.
void waitUntilClosed (const ReplugController& controller, const std::vector<ReplugController::Address>& receivers)
{
    // With nobody to watch (the last re-plug was missed), longer than one poll.
    if (receivers.empty())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (700));
        return;
    }

    const auto end = Clock::now() + std::chrono::seconds (3);
    auto open = [&] { return std::any_of (receivers.begin(), receivers.end(), [&] (const auto& r) { return controller.exists (r); }); };

    while (open() && Clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
}

Replugs replugAgainAndAgain (ReplugController& controller, Watching watching, int cycles, const juce::String& name)
{
    Replugs replugs;
    FirstMessageClock clock;
    auto value = 0;
    const auto nextValue = [&value] { return value++ % 128; };

    // Plugged in before the tool starts: the start-up wiring, heard once
    // before the re-plugs begin.
    if (! controller.plugIn())
        return replugs;

    ControllerConnection connection (clock, watching);
    connection.start();
    const auto startupValue = nextValue();
    clock.arm (startupValue);
    replugs.startupHeard = sendUntilHeard (controller, clock, startupValue, std::chrono::seconds (10));
    replugs.notificationsReceived = connection.hasDeviceNotifications();

    // A controller is plugged back in at any moment of the poll's period;
    // re-plugging right after the tool closed its input would always come
    // just after a pass, and show the poll's worst case only. A pause of up
    // to one period spreads the re-plugs over it. Seeded, for the same
    // course each run.
    std::mt19937 random (11);
    std::uniform_int_distribution<int> pauseMillis (0, 500);

    for (int cycle = 0; replugs.startupHeard && cycle < cycles; ++cycle)
    {
        const auto receivers = controller.receivers();
        controller.unplug();
        waitUntilClosed (controller, receivers);
        std::this_thread::sleep_for (std::chrono::milliseconds (pauseMillis (random)));

        const auto cycleValue = nextValue();
        clock.arm (cycleValue);

        if (! controller.plugIn())
        {
            ++replugs.misses;
            continue;
        }

        const auto pluggedAt = Clock::now();

        if (sendUntilHeard (controller, clock, cycleValue, std::chrono::seconds (3)))
            replugs.milliseconds.push_back (std::chrono::duration<double, std::milli> (clock.heardAt() - pluggedAt).count());
        else
            ++replugs.misses;

        if ((cycle + 1) % 25 == 0)
            std::cout << "  re-plugs " << name << ": " << cycle + 1 << " of " << cycles << std::endl;
    }

    // The connection goes here, before the clock it calls; the caller then
    // unplugs, so that the next round starts with the controller plugged in afresh.
    return replugs;
}

void addRows (ResultTable& table, const Replugs& replugs, int cycles, const juce::String& how, const juce::String& target)
{
    const auto figure = "re-plug to first message heard, " + how + " (VM), " + juce::String (cycles) + " re-plugs, ms: median / p99";

    if (! replugs.startupHeard)
    {
        table.add (figure, "not measured: the controller was not heard at start-up", target);
        return;
    }

    const auto& ms = replugs.milliseconds;
    const auto value = ms.empty() ? juce::String ("none heard")
                                  : Spread::number (Spread::percentile (ms, 0.5), 1) + " / " + Spread::number (Spread::percentile (ms, 0.99), 1)
                                        + " (" + Spread::number (ms.front(), 1) + " to " + Spread::number (ms.back(), 1) + ")";
    table.add (figure, value, target);

    if (replugs.misses > 0)
        table.add ("re-plugs not heard within 3 s, " + how + " (VM)", juce::String (replugs.misses) + " of " + juce::String (cycles), "none");
}
} // namespace

void ReplugFigure::measure (ResultTable& table, bool tiny)
{
    const auto cycles = tiny ? 3 : 100;
    ReplugController controller;

    if (! controller.isOpen())
    {
        table.add ("re-plug to first message heard (VM)", "not measured: no sequencer client", "");
        return;
    }

    auto withNotifications = replugAgainAndAgain (controller, Watching::pollAndNotifications, cycles, "with notifications");
    controller.unplug();
    auto pollAlone = replugAgainAndAgain (controller, Watching::pollOnly, cycles, "with the poll alone");
    controller.unplug();

    std::sort (withNotifications.milliseconds.begin(), withNotifications.milliseconds.end());
    std::sort (pollAlone.milliseconds.begin(), pollAlone.milliseconds.end());

    // Without the notifications (they could not be had) that row measures the poll as well.
    const juce::String notificationsHow = withNotifications.notificationsReceived ? "with the system's notifications"
                                                                                  : "with the system's notifications (none received)";
    addRows (table, withNotifications, cycles, notificationsHow, "p99 at most 50");
    addRows (table, pollAlone, cycles, "with the poll alone", "bounded by the 500 ms poll");
}
