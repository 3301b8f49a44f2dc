// Prints how many MIDI inputs Windows lists (winmm, which JUCE's MidiInput
// reads on Windows), so that a test can tell the tool runs without any.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

int main()
{
    std::printf ("%u\n", midiInGetNumDevs());
    return 0;
}
