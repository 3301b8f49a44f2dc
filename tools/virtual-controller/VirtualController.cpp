// A stand-in for the controller: an ALSA sequencer client with a readable,
// subscribable port (named "varnelo" unless told otherwise) that plays a
// script of controller messages, one per line:
//
//   cc NUMBER VALUE [CHANNEL]       a controller change (channel 1 to 16, default 1)
//   note NUMBER VELOCITY [CHANNEL]  a note-on
//   off NUMBER [VELOCITY [CHANNEL]] a note-off
//   program NUMBER [CHANNEL]        a program change
//   wait MILLISECONDS               a pause
//   rate PER_SECOND                 sends no faster than this from now on (0: no limit, the default)
//   await                           waits until something has subscribed to the port
//   unplug                          deletes the port, as pulling the cable would
//   plug                            creates it again, under the same port number
//   port NAME                       creates a further port with this name and sends from it
//
// The sequencer client is named "Varnelo virtual controller" unless --client
// names it otherwise. The name matters under Wine, whose ALSA driver names a
// Windows MIDI input "CLIENT - PORT" when that fits in 31 characters and by
// the port name alone otherwise: with this default (26 characters) a port
// named "varnelo" is the Windows input "varnelo".
//
// With --quiet it prints nothing as it goes, and at the end one line:
// "sent N messages in S s", S running from the first message sent to the last.
//
// Blank lines and lines starting with '#' are skipped. A bad line gets an
// error naming it, and nothing is sent for it; the rest of the script still
// runs, and the exit status tells that something was wrong.
#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Port
{
    std::string name;
    int number = -1;
    bool plugged = false;
};

class VirtualController
{
public:
    VirtualController (const std::string& clientName, const std::string& portName, bool quietMode)
        : quiet (quietMode)
    {
        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
            throw std::runtime_error ("cannot open the ALSA sequencer (is /dev/snd/seq there?)");

        snd_seq_set_client_name (sequencer, clientName.c_str());
        addPort (portName);
    }

    ~VirtualController()
    {
        snd_seq_close (sequencer);
    }

    // Runs one script line; false (with the reason in error) if it is bad.
    bool run (const std::string& line, std::string& error)
    {
        std::istringstream in (line);
        std::string command;
        in >> command;

        if (command.empty() || command[0] == '#')
            return true;

        static const std::set<std::string> commands { "cc", "note", "off", "program", "wait", "rate", "await", "unplug", "plug", "port" };

        if (commands.count (command) == 0)
            return fail (error, "unknown command '" + command + "'");

        std::vector<long> numbers;
        std::string rest;

        if (command == "port")
        {
            std::getline (in >> std::ws, rest);

            if (rest.empty())
                return fail (error, "port needs a name");

            addPort (rest);
            return true;
        }

        for (std::string word; in >> word;)
        {
            char* end = nullptr;
            const auto value = std::strtol (word.c_str(), &end, 10);

            if (end == word.c_str() || *end != '\0')
                return fail (error, "'" + word + "' is not a number");

            numbers.push_back (value);
        }

        auto argumentsBetween = [&] (size_t low, size_t high) { return numbers.size() >= low && numbers.size() <= high; };

        auto inRange = [] (long v, long low, long high) { return v >= low && v <= high; };
        auto channelAt = [&] (size_t index) { return index < numbers.size() ? numbers[index] : 1L; };

        if (command == "cc" || command == "note" || command == "off" || command == "program")
        {
            const auto isProgram = command == "program";
            const auto isOff = command == "off";
            const size_t required = isProgram || isOff ? 1 : 2;
            const size_t channelIndex = isProgram ? 1 : 2;

            if (! argumentsBetween (required, channelIndex + 1))
                return fail (error, command + " takes " + (isProgram ? "NUMBER [CHANNEL]" : isOff ? "NUMBER [VELOCITY [CHANNEL]]"
                                                                                                  : "NUMBER VALUE [CHANNEL]"));

            const auto number = numbers[0];
            const auto value = numbers.size() > 1 && ! isProgram ? numbers[1] : 0L;
            const auto channel = channelAt (channelIndex);

            if (! inRange (number, 0, 127) || ! inRange (value, 0, 127))
                return fail (error, "numbers and values go from 0 to 127");

            if (! inRange (channel, 1, 16))
                return fail (error, "channels go from 1 to 16");

            if (! current().plugged)
                return fail (error, "port '" + current().name + "' is unplugged");

            snd_seq_event_t event;
            snd_seq_ev_clear (&event);
            const auto ch = (unsigned char) (channel - 1);

            if (command == "cc")
                snd_seq_ev_set_controller (&event, ch, (unsigned int) number, (int) value);
            else if (command == "note")
                snd_seq_ev_set_noteon (&event, ch, (unsigned char) number, (unsigned char) value);
            else if (isOff)
                snd_seq_ev_set_noteoff (&event, ch, (unsigned char) number, (unsigned char) value);
            else
                snd_seq_ev_set_pgmchange (&event, ch, (int) number);

            send (event, line);
            return true;
        }

        if (command == "rate")
        {
            if (! argumentsBetween (1, 1) || numbers[0] < 0)
                return fail (error, "rate takes MESSAGES_PER_SECOND (0 for no limit)");

            setRate (numbers[0]);
            return true;
        }

        if (command == "wait")
        {
            if (! argumentsBetween (1, 1) || numbers[0] < 0)
                return fail (error, "wait takes MILLISECONDS");

            std::this_thread::sleep_for (std::chrono::milliseconds (numbers[0]));
            return true;
        }

        if (! numbers.empty())
            return fail (error, command + " takes no arguments");

        if (command == "await")
        {
            if (! current().plugged)
                return fail (error, "port '" + current().name + "' is unplugged");

            awaitSubscriber();
            return true;
        }

        if (command == "unplug")
        {
            if (! current().plugged)
                return fail (error, "port '" + current().name + "' is already unplugged");

            snd_seq_delete_simple_port (sequencer, current().number);
            current().plugged = false;
            report ("unplugged " + describe (current()));
            return true;
        }

        if (command == "plug")
        {
            if (current().plugged)
                return fail (error, "port '" + current().name + "' is already plugged in");

            createPort (current());
            report ("plugged in " + describe (current()));
            return true;
        }

        return fail (error, "unknown command '" + command + "'");
    }

    void finish()
    {
        // The time from the first message sent to the last, for measuring rates.
        if (quiet)
            std::cout << "sent " << sent << " messages in " << std::chrono::duration<double> (lastSent - firstSent).count() << " s" << std::endl;
    }

private:
    static bool fail (std::string& error, const std::string& reason)
    {
        error = reason;
        return false;
    }

    Port& current() { return ports.back(); }

    std::string describe (const Port& port) const
    {
        return "'" + port.name + "' (" + std::to_string (snd_seq_client_id (sequencer)) + ":" + std::to_string (port.number) + ")";
    }

    void report (const std::string& text)
    {
        if (! quiet)
            std::cout << text << std::endl;
    }

    // Each port gets a number of its own, never reused by another port,
    // so a further port always shows up under a new identifier.
    void addPort (const std::string& name)
    {
        Port port;
        port.name = name;
        port.number = (int) ports.size();
        createPort (port);
        ports.push_back (port);
        report ("created " + describe (port));
    }

    void createPort (Port& port)
    {
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_alloca (&info);
        snd_seq_port_info_set_name (info, port.name.c_str());
        snd_seq_port_info_set_capability (info, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
        snd_seq_port_info_set_type (info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
        snd_seq_port_info_set_port_specified (info, 1);
        snd_seq_port_info_set_port (info, port.number);

        if (snd_seq_create_port (sequencer, info) < 0)
            throw std::runtime_error ("cannot create port '" + port.name + "'");

        port.plugged = true;
    }

    void awaitSubscriber()
    {
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_alloca (&info);

        for (;;)
        {
            if (snd_seq_get_port_info (sequencer, current().number, info) == 0 && snd_seq_port_info_get_read_use (info) > 0)
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        report ("subscribed: " + describe (current()));
    }

    // Straight to the port's subscribers, no sooner than the rate allows.
    // The sequencer drops what a subscriber has no room for and tells
    // the sender nothing, so a receiver slower than the script loses
    // messages: a rate keeps the script within what a real controller sends.
    void send (snd_seq_event_t& event, const std::string& line)
    {
        if (messagesPerSecond > 0)
        {
            const auto due = rateStart + std::chrono::nanoseconds ((long long) (1e9 * (double) sentAtRate / (double) messagesPerSecond));
            std::this_thread::sleep_until (due);
            ++sentAtRate;
        }

        snd_seq_ev_set_source (&event, (unsigned char) current().number);
        snd_seq_ev_set_subs (&event);
        snd_seq_ev_set_direct (&event);

        const auto result = snd_seq_event_output_direct (sequencer, &event);

        if (result < 0)
        {
            std::cerr << "could not send '" << line << "': " << snd_strerror (result) << std::endl;
            return;
        }

        lastSent = std::chrono::steady_clock::now();

        if (sent++ == 0)
            firstSent = lastSent;

        report ("sent " + line + " from " + describe (current()));
    }

    void setRate (long perSecond)
    {
        messagesPerSecond = perSecond;
        rateStart = std::chrono::steady_clock::now();
        sentAtRate = 0;
    }

    snd_seq_t* sequencer = nullptr;
    std::vector<Port> ports;
    bool quiet = false;
    long sent = 0;
    long messagesPerSecond = 0; // 0: as fast as the script runs
    std::chrono::steady_clock::time_point rateStart;
    long sentAtRate = 0;
    std::chrono::steady_clock::time_point firstSent, lastSent;
};

int usage()
{
    std::cerr << "usage: varnelo-virtual-controller [--client CLIENTNAME] [--name PORTNAME] [--quiet] [SCRIPT]\n"
                 "Plays SCRIPT (or standard input) through a sequencer port named PORTNAME (default varnelo)\n"
                 "of a client named CLIENTNAME (default \"Varnelo virtual controller\").\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    std::string clientName = "Varnelo virtual controller", portName = "varnelo", scriptPath;
    auto quiet = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--name" && i + 1 < argc)
            portName = argv[++i];
        else if (argument == "--client" && i + 1 < argc)
            clientName = argv[++i];
        else if (argument == "--quiet" || argument == "-q")
            quiet = true;
        else if (argument == "--help" || argument == "-h" || ! scriptPath.empty() || (argument.size() > 1 && argument[0] == '-'))
            return usage();
        else
            scriptPath = argument;
    }

    std::ifstream file;

    if (! scriptPath.empty() && scriptPath != "-")
    {
        file.open (scriptPath);

        if (! file)
        {
            std::cerr << "cannot read " << scriptPath << std::endl;
            return 2;
        }
    }

    std::istream& script = file.is_open() ? file : std::cin;

    try
    {
        VirtualController controller (clientName, portName, quiet);
        auto badLines = 0;
        auto lineNumber = 0;

        for (std::string line; std::getline (script, line);)
        {
            ++lineNumber;
            std::string error;

            if (! controller.run (line, error))
            {
                std::cerr << "line " << lineNumber << ": " << error << ": " << line << std::endl;
                ++badLines;
            }
        }

        controller.finish();
        return badLines == 0 ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "varnelo-virtual-controller: " << e.what() << std::endl;
        return 1;
    }
}
