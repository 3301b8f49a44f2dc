#pragma once

#include <alsa/asoundlib.h>

#include <string>
#include <vector>

/** The virtual controller as a USB MIDI device: a configfs gadget with the
    kernel's midi function, bound to a USB device controller (dummy_hcd's
    dummy_udc.N where there is no real one), so that the host side of the same
    machine enumerates it with its own USB MIDI driver, exactly as it does a
    device plugged into a socket.

    Everything runs on the one thread that plays the script, but for the
    removal on SIGTERM and SIGINT, which a signal handler does with system
    calls alone. Throws std::runtime_error, saying what is missing, where the
    machine cannot have such a device. */
class UsbGadget final
{
public:
    /** Loads what is missing, makes the gadget (product string PRODUCT, with
        this many MIDI ports each way) and plugs it into the device controller
        UDC, or into the first free one if UDC is empty; returns once the host
        lists the device in its sequencer. */
    UsbGadget (const std::string& product, const std::string& udc, int ports);

    /** Unplugs the gadget and removes it. */
    ~UsbGadget();

    UsbGadget (const UsbGadget&) = delete;
    UsbGadget& operator= (const UsbGadget&) = delete;

    /** Binds the gadget to its device controller and waits until the host has
        enumerated it and lists its ports in the sequencer. */
    void plug();

    /** Binds the gadget to its device controller and opens its rawmidi ports,
        without waiting for the host: what is written before the host has
        enumerated the device and opened its input is dropped or held, as by
        a device just plugged into a socket. */
    void bind();

    /** Unbinds the gadget, as pulling the cable would: the host's card and
        sequencer client go. */
    void unplug();

    bool isPlugged() const { return plugged; }

    /** Sends from the port with this number (1 to the number of ports) from now on. */
    void selectPort (int number);

    int portCount() const { return ports; }

    /** Writes MIDI bytes to the host through the selected port; false (with
        the reason in error) if they could not go. */
    bool write (const unsigned char* bytes, size_t size, std::string& error);

    /** Waits until something on the host has subscribed to the selected port. */
    void awaitSubscriber();

    /** The selected port as the host's sequencer shows it, with the device
        controller: "'varnelo MIDI 1' (24:0) on dummy_udc.0". */
    std::string describe() const;

private:
    void checkAndLoadPrerequisites (std::string& udc);
    void create();
    void awaitListed();
    void openRawMidi();
    void closeRawMidi();
    int hostCard() const;
    int hostClientOfCard (int card) const;
    std::string hostPortName (int port) const;

    /** Removes everything the gadget made, with system calls alone: called
        from the destructor and from the signal handler. */
    void removeWithSystemCallsOnly() noexcept;

    static void onSignal (int signalNumber);

    const std::string product;
    const int ports;
    std::string udc, serial, cardId;

    // Every configfs path the removal needs, made before anything exists, so
    // that a signal handler can remove them without allocating.
    std::string gadgetDir, udcFile, stringsDir, configDir, functionDir, functionLink;
    bool made = false, plugged = false;

    std::vector<int> rawMidi; // one write open a port, in port order: each open takes the next port
    int selected = 0;
    int hostClient = -1;

    snd_seq_t* sequencer = nullptr; // only to read what the host's sequencer lists
};
