/*
 * Makes this process look like a USB MIDI device plugged into the same machine. The constructor
 * loads the kernel modules, describes the device as a directory tree in configfs and binds it to a
 * device controller. Bytes then go into the gadget's own raw MIDI device and come out at the
 * host's sequencer client for that device, which is found by serial number, sound card and client
 * in turn. Plugging and unplugging bind and unbind the same tree. Destructor, failed construction
 * and signal handler share one removal routine, which relies on paths and flags set beforehand.
 */
#include "UsbGadget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
const std::string configfs = "/sys/kernel/config";
const std::string gadgets = configfs + "/usb_gadget";
const std::string controllers = "/sys/class/udc";

// The gadget the signal handler removes; one a process.
std::atomic<UsbGadget*> gadgetToRemove { nullptr };

bool exists (const std::string& path)
{
    struct stat info;
    return stat (path.c_str(), &info) == 0;
}

// Gives the first line without its newline, or an empty string if the file cannot be read. An
// unbound gadget's UDC file therefore matches no controller name.
std::string readLine (const std::string& path)
{
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}

// Opens without O_CREAT, since the kernel provides the attribute files along with their directory.
// The text goes out in a single write, as such a file takes each write as one value, and anything
// less than the whole text counts as a failure.
void writeFile (const std::string& path, const std::string& text)
{
    const auto fd = open (path.c_str(), O_WRONLY | O_CLOEXEC);

    if (fd < 0)
        throw std::runtime_error ("cannot open " + path + ": " + std::strerror (errno));

    const auto written = ::write (fd, text.data(), text.size());
    // Kept before close(), which may overwrite errno.
    const auto error = errno;
    close (fd);

    if (written != (ssize_t) text.size())
        throw std::runtime_error ("cannot write '" + text + "' to " + path + ": " + std::strerror (error));
}

// A directory that exists already is accepted.
void makeDir (const std::string& path)
{
    if (mkdir (path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error ("cannot make " + path + ": " + std::strerror (errno));
}

// A directory that is missing or cannot be opened gives an empty list, which callers take as
// "nothing there". The names come in no particular order.
std::vector<std::string> entriesOf (const std::string& path)
{
    std::vector<std::string> names;

    if (auto* dir = opendir (path.c_str()))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                names.push_back (entry->d_name);

        closedir (dir);
    }

    return names;
}

// Runs modprobe with these arguments; true if it succeeded.
bool modprobe (std::vector<std::string> arguments)
{
    // Taken by value because argv points into these strings: the list must be complete before the
    // pointers are collected, as a later insert could move them.
    arguments.insert (arguments.begin(), { "modprobe", "-q" });
    std::vector<char*> argv;

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);
    pid_t pid = -1;

    if (posix_spawnp (&pid, "modprobe", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error ("cannot run modprobe (Debian's kmod package has it) to load the USB gadget modules");

    int status = 0;

    // A wait interrupted by a signal is taken up again, so that status is filled in before it is
    // read.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

void load (const std::string& module, std::vector<std::string> options = {})
{
    options.insert (options.begin(), module);

    if (! modprobe (options))
        throw std::runtime_error ("cannot load the kernel module " + module + " (modprobe " + module
                                  + " failed: is it in this kernel's /lib/modules?)");
}

// The device controllers that no gadget is bound to.
std::vector<std::string> freeControllers()
{
    auto free = entriesOf (controllers);

    for (const auto& gadget : entriesOf (gadgets))
    {
        const auto bound = readLine (gadgets + "/" + gadget + "/UDC");

        for (auto it = free.begin(); it != free.end();)
            it = *it == bound ? free.erase (it) : it + 1;
    }

    // Sorted because directory order is arbitrary: with dummy_udc.0 and dummy_udc.1 both free, the
    // caller's front() is dummy_udc.0.
    std::sort (free.begin(), free.end());
    return free;
}

// Polls a condition until it holds; false after the limit, which only guards
// against a hang (the emulated VM may take seconds to enumerate a device).
template <typename Condition>
bool pollUntil (Condition condition, int limitMilliseconds = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMilliseconds);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}
} // namespace

UsbGadget::UsbGadget (const std::string& productName, const std::string& controller, int portsEachWay)
    : product (productName), ports (portsEachWay), udc (controller)
{
    if (ports < 1 || ports > 16)
        throw std::runtime_error ("a USB MIDI device has 1 to 16 ports");

    // May replace an empty udc with the controller it picked, so it has to run before anything
    // reads udc.
    checkAndLoadPrerequisites (udc);

    // The serial number finds the device on the host side; the card id the
    // gadget's own sound card. Both are unique to this process, so that two
    // virtual controllers never mistake each other's device.
    const auto pid = std::to_string (getpid());
    serial = "virtual-" + pid;
    // The prefix has 8 characters, which leaves 7 for the process ID: 4194304, the upper limit on
    // 64-bit Linux, just fits.
    cardId = "VarneloG" + pid; // ALSA card ids hold up to 15 characters

    // All paths are built here, ahead of the signal handler, so that removal needs no string
    // building and no memory allocation.
    gadgetDir = gadgets + "/varnelo-virtual-" + pid;
    udcFile = gadgetDir + "/UDC";
    stringsDir = gadgetDir + "/strings/0x409";
    configDir = gadgetDir + "/configs/c.1";
    functionDir = gadgetDir + "/functions/midi.usb0";
    functionLink = configDir + "/midi.usb0";

    // Used for looking up the host's clients and ports; the MIDI bytes do not pass through it. It
    // is opened before anything is made in configfs, so a failure here leaves nothing to remove.
    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        throw std::runtime_error ("cannot open the ALSA sequencer (is /dev/snd/seq there?)");

    snd_seq_set_client_name (sequencer, "Varnelo virtual controller (USB)");

    // Installed before anything is made, so an interrupted start removes it too.
    gadgetToRemove = this;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGINT, &action, nullptr);

    try
    {
        create();
        plug();
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so a half-made
        // gadget has to be removed here.
        removeWithSystemCallsOnly();
        gadgetToRemove = nullptr;
        snd_seq_close (sequencer);
        throw;
    }
}

UsbGadget::~UsbGadget()
{
    removeWithSystemCallsOnly();
    gadgetToRemove = nullptr;
    snd_seq_close (sequencer);
}

// Checks run from the most basic need to the most specific, each throwing its own reason. The
// parameter is both input and result: an empty name is replaced by the first free controller, a
// given one is kept and must exist.
void UsbGadget::checkAndLoadPrerequisites (std::string& controller)
{
    if (geteuid() != 0)
        throw std::runtime_error ("--usb needs root: it makes a USB gadget in configfs and loads kernel modules");

    // The gadget side (libcomposite brings configfs), the host side's USB MIDI
    // driver and the sequencer client of every MIDI card: a desktop's udev
    // would load the last two on plugging in, a VM without udev does not.
    load ("libcomposite");
    load ("usb_f_midi");
    load ("snd-usb-audio");
    load ("snd-seq-midi");

    // The usb_gadget directory comes from libcomposite and shows only where configfs is mounted,
    // so this check follows the loading and mounts configfs if needed.
    if (! exists (gadgets))
    {
        if (! exists (configfs))
            throw std::runtime_error ("no " + configfs + ": this kernel has no configfs");

        if (mount ("configfs", configfs.c_str(), "configfs", 0, nullptr) != 0 || ! exists (gadgets))
            throw std::runtime_error ("configfs is not mounted at " + configfs + " and cannot be (" + std::strerror (errno)
                                      + "): mount -t configfs none " + configfs);
    }

    // The dummy host controller gives two device controllers, each with its
    // own host port, where the machine has none (or the one asked is a dummy).
    const auto wantsDummy = controller.empty() ? entriesOf (controllers).empty() : controller.rfind ("dummy_udc.", 0) == 0;

    // No name and no controller, or "dummy_udc.1" while it does not exist, loads the module. A
    // dummy that exists is used as it is, and any other name that is missing ends in the error
    // below.
    if (wantsDummy && (controller.empty() || ! exists (controllers + "/" + controller)))
        load ("dummy_hcd", { "num=2" });

    if (controller.empty())
    {
        const auto free = freeControllers();

        if (free.empty())
            throw std::runtime_error (entriesOf (controllers).empty() ? "no USB device controller in " + controllers
                                                                      : "every USB device controller in " + controllers + " has a gadget already");

        controller = free.front();
    }
    else if (! exists (controllers + "/" + controller))
    {
        throw std::runtime_error ("no USB device controller " + controller + " in " + controllers);
    }
}

void UsbGadget::create()
{
    makeDir (gadgetDir);
    // Set as soon as the top directory exists, so that a failure in any later step still has the
    // tree removed.
    made = true;

    // The Linux Foundation's "multifunction composite gadget", the ids meant for such tests.
    writeFile (gadgetDir + "/idVendor", "0x1d6b");
    writeFile (gadgetDir + "/idProduct", "0x0104");
    makeDir (stringsDir);
    writeFile (stringsDir + "/manufacturer", VARNELO_PROJECT_NAME);
    writeFile (stringsDir + "/product", product);
    writeFile (stringsDir + "/serialnumber", serial);
    makeDir (configDir);
    makeDir (functionDir);
    writeFile (functionDir + "/id", cardId);
    writeFile (functionDir + "/in_ports", std::to_string (ports));
    writeFile (functionDir + "/out_ports", std::to_string (ports)); // a second port shows only with as many each way

    // The link puts the function into the configuration. It comes last because the function
    // refuses changes to its id and port counts once it is linked.
    if (symlink (functionDir.c_str(), functionLink.c_str()) != 0)
        throw std::runtime_error ("cannot link " + functionDir + " into " + configDir + ": " + std::strerror (errno));
}

void UsbGadget::plug()
{
    bind();
    awaitListed();
}

// Writing the controller's name to UDC attaches the gadget to it, and only then does the gadget's
// own sound card exist. That is why the raw MIDI ports are opened after this and anew on every
// plug.
void UsbGadget::bind()
{
    try
    {
        writeFile (udcFile, udc);
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error (std::string (e.what()) + " (is " + udc + " in use by another gadget?)");
    }

    // Set before the ports are opened: if that throws, removal still knows that it has to unbind.
    plugged = true;
    openRawMidi();
}

// Waits up to 30 seconds for the host side, which enumerates the device on its own time. The
// client can appear before its ports, so each port must have a name as well.
void UsbGadget::awaitListed()
{
    const auto enumerated = pollUntil ([this] {
        const auto card = hostCard();
        // Card -1 is not searched for, because clients without a card report -1 too. The result is
        // stored at once, as hostPortName() reads hostClient.
        hostClient = card < 0 ? -1 : hostClientOfCard (card);

        if (hostClient < 0)
            return false;

        for (int port = 0; port < ports; ++port)
            if (hostPortName (port).empty())
                return false;

        return true;
    });

    if (! enumerated)
        throw std::runtime_error ("the host did not list " + product + " on " + udc
                                  + " in its sequencer: no sound card of it appeared (is snd-usb-audio loaded?)");
}

// Writing a bare newline to UDC unbinds the gadget but keeps its tree, so plug() can bind it
// again. The client number is forgotten, as the host may give another one next time; the selected
// port stays.
void UsbGadget::unplug()
{
    // The cable is pulled first: what is still on its way is lost, as it would be.
    writeFile (udcFile, "\n");
    plugged = false;
    closeRawMidi();
    hostClient = -1;
}

void UsbGadget::selectPort (int number)
{
    if (number < 1 || number > ports)
        throw std::runtime_error ("this device has ports 1 to " + std::to_string (ports));

    // Scripts count from 1, rawMidi and the host's sequencer ports from 0: port 2 is index 1.
    selected = number - 1;
}

void UsbGadget::openRawMidi()
{
    char target[64] {};
    const auto link = "/proc/asound/" + cardId;

    // The entry is a link named after the card id that points to "cardN". readlink() adds no
    // terminator, so one byte of the zeroed buffer is left over. A target of "card2" gives
    // /dev/snd/midiC2D0.
    if (readlink (link.c_str(), target, sizeof (target) - 1) <= 0 || std::strncmp (target, "card", 4) != 0)
        throw std::runtime_error ("the gadget's own sound card " + cardId + " did not appear in /proc/asound");

    const auto device = "/dev/snd/midiC" + std::string (target + 4) + "D0";

    for (int port = 0; port < ports; ++port)
    {
        // Held open: the next open for writing takes the next port.
        const auto fd = open (device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            throw std::runtime_error ("cannot open " + device + " for port " + std::to_string (port + 1) + ": " + std::strerror (errno));

        rawMidi.push_back (fd);
    }
}

void UsbGadget::closeRawMidi()
{
    for (const auto fd : rawMidi)
        close (fd);

    rawMidi.clear();
}

// Sends all bytes to the selected port, however many writes that takes. On false, error holds the
// reason, and a first part may have gone out already.
bool UsbGadget::write (const unsigned char* bytes, size_t size, std::string& error)
{
    if (! plugged)
    {
        error = "the device is unplugged";
        return false;
    }

    const auto fd = rawMidi[(size_t) selected];
    size_t done = 0;

    while (done < size)
    {
        const auto n = ::write (fd, bytes + done, size - done);

        if (n > 0)
        {
            done += (size_t) n;
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        // Full while the host reads nothing from the device; a while, then it is lost.
        pollfd waiting { fd, POLLOUT, 0 };

        // The 5 seconds apply to each wait, not to the whole message: any progress starts them
        // afresh. A timeout leaves errno at EAGAIN, which selects the second message below.
        if (n < 0 && errno == EAGAIN && poll (&waiting, 1, 5000) > 0)
            continue;

        error = n < 0 && errno != EAGAIN ? std::strerror (errno) : "the host reads nothing from the device";
        return false;
    }

    return true;
}

// Returns once someone reads from the selected port on the host side. There is no time limit; a
// failed query counts as no subscriber yet.
void UsbGadget::awaitSubscriber()
{
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);

    for (;;)
    {
        if (snd_seq_get_any_port_info (sequencer, hostClient, selected, info) == 0 && snd_seq_port_info_get_read_use (info) > 0)
            return;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
}

std::string UsbGadget::describe() const
{
    return "'" + hostPortName (selected) + "' (" + std::to_string (hostClient) + ":" + std::to_string (selected) + ") on " + udc;
}

int UsbGadget::hostCard() const
{
    // The host's USB device with this gadget's serial number, and the sound
    // card of its MIDI interface.
    const std::string devices = "/sys/bus/usb/devices";

    for (const auto& device : entriesOf (devices))
    {
        const auto path = devices + "/" + device;

        if (readLine (path + "/serial") != serial)
            continue;

        // Interfaces are the entries that start with the device's own name and a colon: for device
        // "1-1", "1-1:1.0" is one. Those without a sound directory give an empty list, and "card2"
        // in one gives 2.
        for (const auto& interface : entriesOf (path))
            if (interface.rfind (device + ":", 0) == 0)
                for (const auto& card : entriesOf (path + "/" + interface + "/sound"))
                    if (card.rfind ("card", 0) == 0)
                        return std::atoi (card.c_str() + 4);
    }

    return -1;
}

int UsbGadget::hostClientOfCard (int card) const
{
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca (&info);
    // The query returns the client after the given number, so -1 makes it start with client 0.
    snd_seq_client_info_set_client (info, -1);

    while (snd_seq_query_next_client (sequencer, info) == 0)
        if (snd_seq_client_info_get_card (info) == card)
            return snd_seq_client_info_get_client (info);

    return -1;
}

std::string UsbGadget::hostPortName (int port) const
{
    snd_seq_port_info_t* info = nullptr;
    snd_seq_port_info_alloca (&info);

    if (hostClient < 0 || snd_seq_get_any_port_info (sequencer, hostClient, port, info) != 0)
        return {};

    return snd_seq_port_info_get_name (info);
}

// Also runs inside the signal handler, hence plain system calls on ready-made paths and no
// exceptions. Failures are ignored, so that each step is tried whatever became of the one before.
void UsbGadget::removeWithSystemCallsOnly() noexcept
{
    for (const auto fd : rawMidi)
        close (fd);

    if (plugged)
    {
        const auto fd = open (udcFile.c_str(), O_WRONLY | O_CLOEXEC);

        if (fd >= 0)
        {
            [[maybe_unused]] const auto written = ::write (fd, "\n", 1);
            close (fd);
        }
    }

    if (made)
    {
        // The order matters: configfs does not remove a configuration that still holds the link,
        // nor a gadget with directories made inside it. The attribute files go with their
        // directories.
        unlink (functionLink.c_str());
        rmdir (configDir.c_str());
        rmdir (functionDir.c_str());
        rmdir (stringsDir.c_str());
        rmdir (gadgetDir.c_str());
    }
}

void UsbGadget::onSignal (int signalNumber)
{
    if (auto* gadget = gadgetToRemove.load())
        gadget->removeWithSystemCallsOnly();

    // Ends at once without running destructors, with the status a shell gives for a signal: 143
    // for SIGTERM (15), 130 for SIGINT (2).
    _exit (128 + signalNumber);
}
