// A stand-in for the controller: an ALSA sequencer client with a readable,
// subscribable port (named "varnelo" unless told otherwise) that plays a
// script of controller messages, one per line: the commands and what they
// do are in ScriptCommands.h, and the usage text (--help) lists them.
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
// With --usb (as root) it is a USB MIDI device instead, through the kernel:
// a configfs gadget with the midi function whose product string is the
// --name (default "varnelo"), bound to a USB device controller (--udc NAME,
// default the first free one in /sys/class/udc), so that the kernel's own
// USB MIDI driver enumerates it on the same machine as it would the real
// controller. The sequencer then lists a client named after the product with
// the ports "PRODUCT MIDI 1" (and "PRODUCT MIDI 2" with --ports 2). It starts
// plugged in; plug and unplug bind it to the device controller and unbind it
// (plug returns once the host lists the device again); port NUMBER sends from
// that port from then on; await waits until something on the host has
// subscribed to the port. What it sends goes out through the gadget's own
// rawmidi device. It loads what it needs itself, so that one command does it
// on a desktop and in a VM without udev alike: the modules libcomposite,
// usb_f_midi, snd-usb-audio and snd-seq-midi, dummy_hcd (num=2: two device
// controllers, so two units can be plugged at once) where the machine has no
// device controller or a dummy one is asked for, and configfs at
// /sys/kernel/config where it is not mounted. Where it cannot (not root, a
// module missing, no device controller) it says what is missing and exits
// with status 1. It removes its gadget when it ends, also on SIGTERM and
// SIGINT.
//
// Blank lines and lines starting with '#' are skipped. A bad line gets an
// error naming it, and nothing is sent for it; the rest of the script still
// runs, and the exit status tells that something was wrong.
#include "ControllerDescription.h"
#include "ScriptCommands.h"
#include "UsbGadget.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct UsbOptions
{
    bool enabled = false;
    std::string udc; // empty: the first free device controller
    int ports = 1;
};

struct Port
{
    std::string name;
    int number = -1;
    bool plugged = false;
};

class VirtualController
{
public:
    VirtualController (const std::string& clientName, const std::string& portName, bool quietMode, const UsbOptions& usbOptions)
        : quiet (quietMode)
    {
        if (usbOptions.enabled)
        {
            usb = std::make_unique<UsbGadget> (portName, usbOptions.udc, usbOptions.ports);

            // Each message whole, with its status byte: a port switch or a
            // re-plug never leaves the host with a running status to guess.
            if (snd_midi_event_new (16, &encoder) < 0)
                throw std::runtime_error ("cannot make a MIDI byte encoder");

            snd_midi_event_no_status (encoder, 1);
            report ("plugged in " + usb->describe());
            return;
        }

        if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
            throw std::runtime_error ("cannot open the ALSA sequencer (is /dev/snd/seq there?)");

        snd_seq_set_client_name (sequencer, clientName.c_str());
        addPort (portName);
    }

    ~VirtualController()
    {
        if (encoder != nullptr)
            snd_midi_event_free (encoder);

        if (sequencer != nullptr)
            snd_seq_close (sequencer);
    }

    // Runs one script line; false (with the reason in error) if it is bad.
    bool run (const std::string& line, std::string& error)
    {
        std::istringstream in (line);
        std::string word;
        in >> word;

        if (word.empty() || word[0] == '#')
            return true;

        const auto* command = ScriptCommands::find (word);

        if (command == nullptr)
            return fail (error, "unknown command '" + word + "'");

        using ScriptCommands::Id;

        switch (command->id)
        {
            case Id::port:
                return selectOrAddPort (in, error);

            case Id::from:
                return sendFrom (in, error);

            case Id::sysex:
                return sendSysEx (in, line, error);

            case Id::cc:
            case Id::note:
            case Id::off:
            case Id::program:
                return sendChannelMessage (*command, in, line, error);

            case Id::rate:
            case Id::wait:
            case Id::await:
            case Id::hold:
            case Id::release:
            case Id::unplug:
            case Id::plug:
                return runControl (*command, in, error);
        }

        return fail (error, "unknown command '" + word + "'");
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

    static std::string takes (const ScriptCommands::Command& command)
    {
        return std::string (command.word) + " takes " + std::string (command.arguments);
    }

    // The rest of the line as decimal numbers; false (with the reason in
    // error) at the first word that is none.
    static bool readNumbers (std::istream& in, std::vector<long>& numbers, std::string& error)
    {
        for (std::string word; in >> word;)
        {
            char* end = nullptr;
            const auto value = std::strtol (word.c_str(), &end, 10);

            if (end == word.c_str() || *end != '\0')
                return fail (error, "'" + word + "' is not a number");

            numbers.push_back (value);
        }

        return true;
    }

    bool selectOrAddPort (std::istream& in, std::string& error)
    {
        std::string rest;
        std::getline (in >> std::ws, rest);

        if (rest.empty())
            return fail (error, usb ? "port needs a number" : "port needs a name");

        if (usb)
        {
            // The kernel names a USB device's ports; here they go by number.
            const auto number = std::atoi (rest.c_str());

            if (rest.find_first_not_of ("0123456789") != std::string::npos || number < 1 || number > usb->portCount())
                return fail (error, "port takes a number from 1 to " + std::to_string (usb->portCount()));

            usb->selectPort (number);
            report ("sending from " + usb->describe());
            return true;
        }

        addPort (rest);
        return true;
    }

    bool sendFrom (std::istream& in, std::string& error)
    {
        std::string rest;
        std::getline (in >> std::ws, rest);

        if (usb)
            return fail (error, "from names a port of a software controller; port NUMBER picks a USB device's");

        for (size_t i = 0; i < ports.size(); ++i)
        {
            if (ports[i].name == rest)
            {
                currentPort = i;
                report ("sending from " + describe (current()));
                return true;
            }
        }

        return fail (error, "no port named '" + rest + "'");
    }

    bool sendChannelMessage (const ScriptCommands::Command& command, std::istream& in, const std::string& line, std::string& error)
    {
        std::vector<long> numbers;

        if (! readNumbers (in, numbers, error))
            return false;

        using ScriptCommands::Id;
        const auto isProgram = command.id == Id::program;
        const auto isOff = command.id == Id::off;
        const size_t required = isProgram || isOff ? 1 : 2;
        const size_t channelIndex = isProgram ? 1 : 2;

        if (numbers.size() < required || numbers.size() > channelIndex + 1)
            return fail (error, takes (command));

        const auto number = numbers[0];
        const auto value = numbers.size() > 1 && ! isProgram ? numbers[1] : 0L;
        const auto channel = channelIndex < numbers.size() ? numbers[channelIndex] : 1L;
        auto inRange = [] (long v, long low, long high) { return v >= low && v <= high; };

        if (! inRange (number, 0, 127) || ! inRange (value, 0, 127))
            return fail (error, "numbers and values go from 0 to 127");

        if (! inRange (channel, 1, 16))
            return fail (error, "channels go from 1 to 16");

        if (! isPlugged())
            return fail (error, "port '" + currentName() + "' is unplugged");

        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        const auto ch = (unsigned char) (channel - 1);

        if (command.id == Id::cc)
            snd_seq_ev_set_controller (&event, ch, (unsigned int) number, (int) value);
        else if (command.id == Id::note)
            snd_seq_ev_set_noteon (&event, ch, (unsigned char) number, (unsigned char) value);
        else if (isOff)
            snd_seq_ev_set_noteoff (&event, ch, (unsigned char) number, (unsigned char) value);
        else
            snd_seq_ev_set_pgmchange (&event, ch, (int) number);

        send (event, line);
        return true;
    }

    // The commands that send nothing: the pace, pauses, and the port's state.
    bool runControl (const ScriptCommands::Command& command, std::istream& in, std::string& error)
    {
        std::vector<long> numbers;

        if (! readNumbers (in, numbers, error))
            return false;

        using ScriptCommands::Id;

        if (command.id == Id::rate)
        {
            if (numbers.size() != 1 || numbers[0] < 0)
                return fail (error, takes (command) + " (0 for no limit)");

            setRate (numbers[0]);
            return true;
        }

        if (command.id == Id::wait)
        {
            if (numbers.size() != 1 || numbers[0] < 0)
                return fail (error, takes (command));

            std::this_thread::sleep_for (std::chrono::milliseconds (numbers[0]));
            return true;
        }

        const std::string word (command.word);

        if (! numbers.empty())
            return fail (error, word + " takes no arguments");

        if (command.id == Id::await)
        {
            if (! isPlugged())
                return fail (error, "port '" + currentName() + "' is unplugged");

            awaitSubscriber();
            return true;
        }

        if (command.id == Id::hold || command.id == Id::release)
        {
            if (usb)
                return fail (error, word + " needs a sequencer port");

            return command.id == Id::hold ? plugHeld (error) : release (error);
        }

        if (usb)
            return replugUsb (command.id, error);

        if (command.id == Id::unplug)
        {
            if (! current().plugged)
                return fail (error, "port '" + current().name + "' is already unplugged");

            snd_seq_delete_simple_port (sequencer, current().number);
            current().plugged = false;
            report ("unplugged " + describe (current()));
            return true;
        }

        if (current().plugged)
            return fail (error, "port '" + current().name + "' is already plugged in");

        createPort (current());
        report ("plugged in " + describe (current()));
        return true;
    }

    Port& current() { return ports[currentPort]; }

    // One sequencer event of raw bytes: the sequencer hands it on as it is,
    // so a long SysEx can be sent in parts, as a device's driver delivers it.
    bool sendSysEx (std::istream& in, const std::string& line, std::string& error)
    {
        std::vector<unsigned char> bytes;

        for (std::string word; in >> word;)
        {
            char* end = nullptr;
            const auto value = std::strtol (word.c_str(), &end, 16);

            if (end == word.c_str() || *end != '\0' || value < 0 || value > 0xff)
                return fail (error, "'" + word + "' is not a byte in hexadecimal");

            bytes.push_back ((unsigned char) value);
        }

        if (bytes.empty())
            return fail (error, "sysex takes HEX_BYTE...");

        if (usb)
            return fail (error, "sysex is sent from a sequencer port only");

        if (! isPlugged())
            return fail (error, "port '" + currentName() + "' is unplugged");

        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        // As snd_seq_ev_set_sysex does, on an event cleared already.
        event.type = SND_SEQ_EVENT_SYSEX;
        event.flags = SND_SEQ_EVENT_LENGTH_VARIABLE;
        event.data.ext.len = (unsigned int) bytes.size();
        event.data.ext.ptr = bytes.data();
        send (event, line);
        return true;
    }

    bool isPlugged() { return usb ? usb->isPlugged() : current().plugged; }

    std::string currentName() { return usb ? usb->describe() : current().name; }

    bool replugUsb (ScriptCommands::Id command, std::string& error)
    {
        if (command == ScriptCommands::Id::unplug)
        {
            if (! usb->isPlugged())
                return fail (error, "the device is already unplugged");

            const auto was = usb->describe();
            usb->unplug();
            report ("unplugged " + was);
            return true;
        }

        if (usb->isPlugged())
            return fail (error, "the device is already plugged in");

        usb->plug();
        report ("plugged in " + usb->describe());
        return true;
    }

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
        currentPort = ports.size() - 1;
        report ("created " + describe (port));
    }

    void createPort (Port& port, unsigned int capability = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
    {
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_alloca (&info);
        snd_seq_port_info_set_name (info, port.name.c_str());
        snd_seq_port_info_set_capability (info, capability);
        snd_seq_port_info_set_type (info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
        snd_seq_port_info_set_port_specified (info, 1);
        snd_seq_port_info_set_port (info, port.number);

        if (snd_seq_create_port (sequencer, info) < 0)
            throw std::runtime_error ("cannot create port '" + port.name + "'");

        port.plugged = true;
    }

    // The port made unsubscribable, subscribed exclusively to a port of this
    // client's own, and only then opened to readers: a reader then lists
    // it, and its subscription fails (as a USB device's can right after it
    // was enumerated) until release.
    bool plugHeld (std::string& error)
    {
        if (current().plugged)
            return fail (error, "port '" + current().name + "' is already plugged in");

        // Numbered far from the ports made by port, so that none takes the
        // number of an unplugged one.
        if (holdingPort < 0)
        {
            snd_seq_port_info_t* holding = nullptr;
            snd_seq_port_info_alloca (&holding);
            snd_seq_port_info_set_name (holding, "holding");
            snd_seq_port_info_set_capability (holding, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT);
            snd_seq_port_info_set_type (holding, SND_SEQ_PORT_TYPE_APPLICATION);
            snd_seq_port_info_set_port_specified (holding, 1);
            snd_seq_port_info_set_port (holding, 200);

            if (snd_seq_create_port (sequencer, holding) == 0)
                holdingPort = 200;
        }

        createPort (current(), SND_SEQ_PORT_CAP_READ);
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_alloca (&info);

        if (holdingPort < 0 || ! subscribeToHoldingPort (true)
            || snd_seq_get_port_info (sequencer, current().number, info) < 0)
            return fail (error, "cannot hold the port");

        snd_seq_port_info_set_capability (info, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);

        if (snd_seq_set_port_info (sequencer, current().number, info) < 0)
            return fail (error, "cannot open the held port to readers");

        report ("plugged in " + describe (current()) + ", held");
        return true;
    }

    bool release (std::string& error)
    {
        if (! current().plugged || ! subscribeToHoldingPort (false))
            return fail (error, "port '" + current().name + "' is not held");

        report ("released " + describe (current()));
        return true;
    }

    bool subscribeToHoldingPort (bool subscribe)
    {
        const auto client = (unsigned char) snd_seq_client_id (sequencer);
        const snd_seq_addr_t sender { client, (unsigned char) current().number }, dest { client, (unsigned char) holdingPort };
        snd_seq_port_subscribe_t* subscription = nullptr;
        snd_seq_port_subscribe_alloca (&subscription);
        snd_seq_port_subscribe_set_sender (subscription, &sender);
        snd_seq_port_subscribe_set_dest (subscription, &dest);
        snd_seq_port_subscribe_set_exclusive (subscription, 1);
        return (subscribe ? snd_seq_subscribe_port (sequencer, subscription) : snd_seq_unsubscribe_port (sequencer, subscription)) >= 0;
    }

    void awaitSubscriber()
    {
        if (usb)
        {
            usb->awaitSubscriber();
            report ("subscribed: " + usb->describe());
            return;
        }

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
    // The sequencer drops what a subscriber has no room for, so a receiver
    // slower than the script loses messages: a rate keeps the script within
    // what a real controller sends.
    void send (snd_seq_event_t& event, const std::string& line)
    {
        if (messagesPerSecond > 0)
        {
            auto due = rateStart + std::chrono::nanoseconds ((long long) (1e9 * (double) sentAtRate / (double) messagesPerSecond));

            // Held up by more than that (a busy machine stops this process
            // now and then), it goes on at the rate from now: making up for
            // the lost time would be a burst at no rate at all, which a
            // controller at this rate never sends and a receiver's room of a
            // few hundred messages cannot take.
            if (const auto now = std::chrono::steady_clock::now(); now - due > maximumCatchUp)
            {
                rateStart = due = now;
                sentAtRate = 0;
            }

            std::this_thread::sleep_until (due);
            ++sentAtRate;
        }

        if (usb)
        {
            unsigned char bytes[16];
            const auto size = snd_midi_event_decode (encoder, bytes, sizeof (bytes), &event);
            std::string reason;

            if (size <= 0 || ! usb->write (bytes, (size_t) size, reason))
            {
                std::cerr << "could not send '" << line << "': " << (size <= 0 ? "cannot encode it" : reason) << std::endl;
                return;
            }
        }
        else
        {
            snd_seq_ev_set_source (&event, (unsigned char) current().number);
            snd_seq_ev_set_subs (&event);
            snd_seq_ev_set_direct (&event);

            const auto result = snd_seq_event_output_direct (sequencer, &event);

            if (result < 0)
            {
                std::cerr << "could not send '" << line << "': " << snd_strerror (result) << std::endl;
                return;
            }
        }

        lastSent = std::chrono::steady_clock::now();

        if (sent++ == 0)
            firstSent = lastSent;

        report ("sent " + line + " from " + (usb ? usb->describe() : describe (current())));
    }

    void setRate (long perSecond)
    {
        messagesPerSecond = perSecond;
        rateStart = std::chrono::steady_clock::now();
        sentAtRate = 0;
    }

    snd_seq_t* sequencer = nullptr;
    std::vector<Port> ports;
    size_t currentPort = 0; // the port it sends from

    int holdingPort = -1; // where hold subscribes the port to, once made
    std::unique_ptr<UsbGadget> usb; // set in USB mode, where nothing above is used
    snd_midi_event_t* encoder = nullptr; // USB mode: sequencer events to MIDI bytes
    bool quiet = false;
    long sent = 0;
    long messagesPerSecond = 0; // 0: as fast as the script runs
    std::chrono::steady_clock::time_point rateStart;
    long sentAtRate = 0;
    // How far behind its rate it may still catch up: the sleeps' own lateness,
    // so that the rate holds on average.
    static constexpr std::chrono::milliseconds maximumCatchUp { 5 };
    std::chrono::steady_clock::time_point firstSent, lastSent;
};

int usage()
{
    std::cerr << "usage: varnelo-virtual-controller [--client CLIENTNAME] [--name PORTNAME] [--quiet] [SCRIPT]\n"
                 "       varnelo-virtual-controller --usb [--name PRODUCT] [--udc CONTROLLER] [--ports 1|2] [--quiet] [SCRIPT]\n";
    std::cerr << "Plays SCRIPT (or standard input) through a sequencer port named PORTNAME (default " << ControllerDescription::name << ")\n";
    std::cerr << "of a client named CLIENTNAME (default \"Varnelo virtual controller\"); with --usb (as root),\n"
                 "through a USB MIDI gadget with that product name on the USB device controller CONTROLLER\n"
                 "(default: the first free one, loading dummy_hcd where there is none).\n"
                 "The script's lines (blank lines and lines starting with '#' are skipped):\n";

    for (const auto& command : ScriptCommands::all)
    {
        auto synopsis = "  " + std::string (command.word) + (command.arguments.empty() ? "" : " ") + std::string (command.arguments);
        synopsis.resize (std::max<size_t> (synopsis.size() + 1, 36), ' ');
        std::cerr << synopsis << command.what << "\n";
    }

    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    std::string clientName = "Varnelo virtual controller", portName = ControllerDescription::name, scriptPath;
    auto quiet = false;
    UsbOptions usb;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--name" && i + 1 < argc)
            portName = argv[++i];
        else if (argument == "--client" && i + 1 < argc)
            clientName = argv[++i];
        else if (argument == "--quiet" || argument == "-q")
            quiet = true;
        else if (argument == "--usb")
            usb.enabled = true;
        else if (argument == "--udc" && i + 1 < argc)
            usb.udc = argv[++i];
        else if (argument == "--ports" && i + 1 < argc && (std::string (argv[i + 1]) == "1" || std::string (argv[i + 1]) == "2"))
            usb.ports = std::atoi (argv[++i]);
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
        if (! usb.enabled && (! usb.udc.empty() || usb.ports != 1))
            return usage();

        VirtualController controller (clientName, portName, quiet, usb);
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
