// A Windows program that exits with the number given as its first argument,
// or with 0 without one. Under Wine it shows that a Windows exit code reaches
// the shell that waits for the wine process; built as a GUI program with a
// variant of the tool's resources, it is the subject of the resource checks.
#include <cstdlib>

int main (int argc, char* argv[])
{
    return argc > 1 ? std::atoi (argv[1]) : 0;
}
