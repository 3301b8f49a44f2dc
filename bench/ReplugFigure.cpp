#include "ReplugFigure.h"
#include "ControllerConnection.h"
#include "FirstMessageClock.h"
#include "InProcessController.h"
#include "Spread.h"
#include "UsbReplugController.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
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

    // Where the controller tells when its port was listed (a USB device,
    // which the kernel enumerates first), for each re-plug heard: from the
    // plug to the port listed, and from then to the first message heard.
    std::vector<double> listedMilliseconds, heardAfterListedMilliseconds;
};

// A sequencer port is listed as it is made; a USB device's once the kernel has enumerated it.
std::optional<Clock::time_point> portListedAt (const InProcessController&)
{
    return std::nullopt;
}

std::optional<Clock::time_point> portListedAt (const UsbReplugController& controller)
{
    return controller.portListedAt();
}

double millisecondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

// Arms the clock for a fresh value and sends it every millisecond until the
// tool hears it or the limit passes. The value counts up, so a message of an
// earlier round never passes for one of this round.
template <typename Controller>
bool sendUntilHeard (Controller& controller, FirstMessageClock& clock, int value, std::chrono::milliseconds limit)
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
template <typename Controller>
void waitUntilClosed (const Controller& controller, const std::vector<InProcessController::Address>& receivers)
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

void noteHeard (Replugs& replugs, std::optional<Clock::time_point> listedAt, Clock::time_point pluggedAt, Clock::time_point heardAt)
{
    replugs.milliseconds.push_back (millisecondsBetween (pluggedAt, heardAt));

    if (listedAt.has_value())
    {
        replugs.listedMilliseconds.push_back (millisecondsBetween (pluggedAt, *listedAt));
        replugs.heardAfterListedMilliseconds.push_back (millisecondsBetween (*listedAt, heardAt));
    }
}

// Each re-plug is given heardLimit to be heard.
template <typename Controller>
Replugs replugAgainAndAgain (Controller& controller, Watching watching, int cycles, std::chrono::milliseconds heardLimit, const juce::String& name)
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

        if (sendUntilHeard (controller, clock, cycleValue, heardLimit))
            noteHeard (replugs, portListedAt (controller), pluggedAt, clock.heardAt());
        else
            ++replugs.misses;

        if ((cycle + 1) % 25 == 0)
            std::cout << "  " << name << ": " << cycle + 1 << " of " << cycles << std::endl;
    }

    // The connection goes here, before the clock it calls; the caller then
    // unplugs, so that the next round starts with the controller plugged in afresh.
    return replugs;
}

// A port deleted and made again at once keeps its identifier (a software
// bridge restarting does this). The tool keeps the input that went open for
// its last messages, and cannot open the new one under the same identifier
// until it has closed the old. So a message sent soon after such a re-plug
// may be lost, and one sent right before the unplug must not be: tried here
// for each, so the README can say which the tool gives up, and for how long.
struct Losses
{
    int lastHeard = 0; // of the messages sent right before an unplug
    std::vector<std::pair<int, int>> firstHeard; // delay in ms, how many heard
};

Losses lossesAtAnInstantReplug (InProcessController& controller, const std::vector<int>& delays, int tries)
{
    Losses losses;
    FirstMessageClock clock;
    auto value = 0;

    if (! controller.plugIn())
        return losses;

    ControllerConnection connection (clock);
    connection.start();
    clock.arm (value);

    if (! sendUntilHeard (controller, clock, value, std::chrono::seconds (10)))
        return losses;

    // Each try starts with the controller heard, sends one message (the
    // last before the re-plug, or the first after it), and sees whether the
    // tool has it a second later; then it makes sure the tool hears again.
    const auto tryOnce = [&] (int delay) {
        value = (value + 1) % 128;
        clock.arm (value);

        if (delay < 0)
            controller.sendControllerMessage (FirstMessageClock::controllerNumber, value);

        controller.unplug();
        controller.plugIn();

        if (delay >= 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (delay));
            controller.sendControllerMessage (FirstMessageClock::controllerNumber, value);
        }

        std::this_thread::sleep_for (std::chrono::seconds (1));
        const auto heard = clock.heard();

        value = (value + 1) % 128;
        clock.arm (value);
        sendUntilHeard (controller, clock, value, std::chrono::seconds (3));
        return heard;
    };

    for (int i = 0; i < tries; ++i)
        losses.lastHeard += tryOnce (-1) ? 1 : 0;

    for (auto delay : delays)
    {
        auto heard = 0;

        for (int i = 0; i < tries; ++i)
            heard += tryOnce (delay) ? 1 : 0;

        losses.firstHeard.emplace_back (delay, heard);
    }

    return losses;
}

// "median / p99 (lowest to highest)" of some milliseconds.
juce::String medianAndP99 (std::vector<double> ms)
{
    if (ms.empty())
        return "none heard";

    std::sort (ms.begin(), ms.end());
    return Spread::number (Spread::percentile (ms, 0.5), 1) + " / " + Spread::number (Spread::percentile (ms, 0.99), 1) + " ("
           + Spread::number (ms.front(), 1) + " to " + Spread::number (ms.back(), 1) + ")";
}

// The rows of one way of watching. plug names what was timed ("re-plug",
// "USB plug"), how the way of watching.
void addRows (ResultTable& table, const Replugs& replugs, int cycles, const juce::String& plug, const juce::String& how, const juce::String& target, std::chrono::seconds limit)
{
    const auto over = " (VM), " + juce::String (cycles) + " re-plugs, ms: median / p99";
    const auto figure = plug + " to first message heard, " + how + over;

    if (! replugs.startupHeard)
    {
        table.add (figure, "not measured: the controller was not heard at start-up", target);
        return;
    }

    // The kernel's part and the tool's, where the controller tells them
    // apart: then the target is the tool's part's, from the announcement on,
    // since the kernel's enumeration (a fixed debounce on a USB hub) is not
    // the tool's to shorten.
    const auto apart = ! replugs.listedMilliseconds.empty();
    table.add (figure, medianAndP99 (replugs.milliseconds), apart ? juce::String() : target);

    if (apart)
    {
        table.add (plug + " to the device's port announced in the sequencer (the kernel's enumeration), " + how + over, medianAndP99 (replugs.listedMilliseconds));
        table.add ("port announced to first message heard (the tool's part), " + how + over, medianAndP99 (replugs.heardAfterListedMilliseconds), target);
    }

    if (replugs.misses > 0)
        table.add (plug + "s not heard within " + juce::String ((int) limit.count()) + " s, " + how + " (VM)", juce::String (replugs.misses) + " of " + juce::String (cycles), "none");
}

// The same re-plugs with the notifications and with the poll alone, side by side.
template <typename Controller>
void measureBothWays (ResultTable& table, Controller& controller, int cycles, const juce::String& plug, std::chrono::seconds limit)
{
    const auto withNotifications = replugAgainAndAgain (controller, Watching::pollAndNotifications, cycles, limit, plug + "s with notifications");
    controller.unplug();
    const auto pollAlone = replugAgainAndAgain (controller, Watching::pollOnly, cycles, limit, plug + "s with the poll alone");
    controller.unplug();

    // Without the notifications (they could not be had) that row measures the poll as well.
    const juce::String notificationsHow = withNotifications.notificationsReceived ? "with the system's notifications"
                                                                                  : "with the system's notifications (none received)";
    addRows (table, withNotifications, cycles, plug, notificationsHow, "p99 at most 50", limit);
    addRows (table, pollAlone, cycles, plug, "with the poll alone", "bounded by the 500 ms poll", limit);
}
} // namespace

void ReplugFigure::measure (ResultTable& table, bool tiny)
{
    const auto cycles = tiny ? 3 : 100;
    std::unique_ptr<InProcessController> opened;

    try
    {
        // Unplugged until each round plugs it in; a message that finds the
        // tool's queue full is dropped rather than hold up the clock.
        opened = std::make_unique<InProcessController> (InProcessController::Start::unplugged, InProcessController::WhenFull::drop);
    }
    catch (const std::runtime_error&)
    {
        table.add ("re-plug to first message heard (VM)", "not measured: no sequencer client", "");
        return;
    }

    auto& controller = *opened;

    measureBothWays (table, controller, cycles, "re-plug", std::chrono::seconds (3));

    const auto tries = tiny ? 1 : 8;
    const auto losses = lossesAtAnInstantReplug (controller, { 50, 100, 150, 200, 300, 700 }, tries);
    controller.unplug();
    const auto of = [tries] (int heard) { return juce::String (heard) + " of " + juce::String (tries); };
    table.add ("instant re-plug under the same identifier (VM): message sent right before it, heard", of (losses.lastHeard), "every one");

    for (const auto& [delay, heard] : losses.firstHeard)
        table.add ("instant re-plug under the same identifier (VM): message sent " + juce::String (delay) + " ms after it, heard", of (heard), "");
}

juce::String ReplugFigure::measureUsb (ResultTable& table, bool tiny)
{
    UsbReplugController controller;

    if (! controller.isOpen())
    {
        const juce::String problem (controller.problem());
        table.add ("USB plug to first message heard (VM)", "not measured: " + problem, "p99 at most 50");
        return problem;
    }

    // The kernel enumerates the device anew at each plug, which the emulated
    // CPU takes its time over: a longer limit than a sequencer port's.
    measureBothWays (table, controller, tiny ? 3 : 100, "USB plug", std::chrono::seconds (10));
    return {};
}
