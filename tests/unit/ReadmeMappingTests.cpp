// The README's mapping table, held to the controller's description. The table
// is what a tester reads and the description what the tool runs on, so each
// row is read back into the numbers, controls and values it states, and
// those are compared with ControllerDescription.h (and the panel's slider
// scale, SliderScale.h): a change to either that the other does not follow
// fails here, naming the row.
#include "ControlTable.h"
#include "ControllerDescription.h"
#include "ReadmeSection.h"
#include "SliderScale.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace Device = ControllerDescription;
using Kind = Device::Kind;

// One row of the table, its three cells as written.
struct Row
{
    std::string message, control, effect;
};

// The rows of the table under the README's mapping heading, in order; the
// prose around it in text.
struct MappingSection
{
    std::vector<Row> rows;
    std::string text;
};

std::string trimmed (const std::string& cell) { return juce::String (cell).trim().toStdString(); }

MappingSection readMappingSection()
{
    MappingSection section;

    for (const auto& line : readmeSection ("## The controller's mapping"))
    {
        section.text += line.toStdString() + "\n";

        if (! line.startsWith ("|"))
            continue;

        juce::StringArray cells;
        cells.addTokens (line.substring (1).upToLastOccurrenceOf ("|", false, false), "|", "");

        // The heading row and the line under it say nothing of the device.
        if (cells.size() != 3 || cells[0].trim() == "message" || cells[0].containsOnly ("-"))
            continue;

        section.rows.push_back ({ trimmed (cells[0].toStdString()), trimmed (cells[1].toStdString()), trimmed (cells[2].toStdString()) });
    }

    return section;
}

//==============================================================================
// Which numbers of which message drive which controls, as a row states it or
// as the description has it.
struct Drive
{
    bool notes; // note numbers, or else controller numbers
    int first, last;
    Kind kind;
    int firstIndex, count;
};

const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::pad:
            return "pad";
        case Kind::ccButton:
            return "cc button";
        case Kind::bracketButton:
            return "[O] button";
        case Kind::encoder:
            return "encoder";
        case Kind::zeroButton:
            return "(0) button";
        case Kind::horizontalFader:
            return "horizontal fader";
        case Kind::verticalFader:
            return "vertical fader";
        case Kind::none:
            break;
    }

    return "nothing";
}

// A drive in words, so that the two lists compare, and print, as text.
std::string describe (const Drive& d)
{
    return std::string (d.notes ? "note " : "controller ") + std::to_string (d.first) + " to " + std::to_string (d.last) + ": " + nameOf (d.kind) + " "
           + std::to_string (d.firstIndex) + " to " + std::to_string (d.firstIndex + d.count - 1);
}

std::vector<std::string> sorted (std::vector<std::string> list)
{
    std::sort (list.begin(), list.end());
    return list;
}

int countFromWord (const std::string& word)
{
    static const std::map<std::string, int> words { { "two", 2 }, { "three", 3 }, { "four", 4 }, { "five", 5 }, { "six", 6 }, { "seven", 7 }, { "eight", 8 } };
    const auto found = words.find (word);
    return found != words.end() ? found->second : 0;
}

// The controls a row's control cell names: kind, first index (from 0) and how
// many. The table numbers cc buttons and pads from 1, and names the others by
// kind ("the four encoders", left to right from index 0). False if the cell
// is phrased in no way the table uses.
bool readControls (const std::string& cell, Kind& kind, int& firstIndex, int& count)
{
    std::smatch m;

    if (std::regex_match (cell, m, std::regex (R"(buttons `cc(\d+)` to `cc(\d+)`)")))
    {
        kind = Kind::ccButton;
        firstIndex = std::stoi (m[1]) - 1;
        count = std::stoi (m[2]) - std::stoi (m[1]) + 1;
    }
    else if (std::regex_match (cell, m, std::regex (R"(`cc(\d+)`)")))
    {
        kind = Kind::ccButton;
        firstIndex = std::stoi (m[1]) - 1;
        count = 1;
    }
    else if (std::regex_match (cell, m, std::regex (R"(pads (\d+) to (\d+)( \((top|bottom) row\))?)")))
    {
        kind = Kind::pad;
        firstIndex = std::stoi (m[1]) - 1;
        count = std::stoi (m[2]) - std::stoi (m[1]) + 1;
    }
    else if (std::regex_match (cell, m, std::regex (R"(the (\w+) (`\[O\]` buttons|encoders), left to right)")))
    {
        kind = m[2] == "encoders" ? Kind::encoder : Kind::bracketButton;
        firstIndex = 0;
        count = countFromWord (m[1]);
    }
    else if (cell == "`(0)`" || cell == "horizontal fader" || cell == "vertical fader")
    {
        kind = cell == "`(0)`" ? Kind::zeroButton : (cell == "horizontal fader" ? Kind::horizontalFader : Kind::verticalFader);
        firstIndex = 0;
        count = 1;
    }
    else
    {
        return false;
    }

    return count > 0;
}

// The drive a row states; false (and the test fails, naming the row) if its
// cells are not understood.
bool readDrive (const Row& row, Drive& drive)
{
    std::smatch m;

    if (! std::regex_match (row.message, m, std::regex (R"((controller|note) (\d+)( to (\d+))?)")))
        return false;

    drive.notes = m[1] == "note";
    drive.first = std::stoi (m[2]);
    drive.last = m[4].matched ? std::stoi (m[4]) : drive.first;

    return readControls (row.control, drive.kind, drive.firstIndex, drive.count);
}

std::vector<std::string> drivesOfTheDescription()
{
    std::vector<std::string> drives;

    for (const auto& r : Device::controllerRanges)
        drives.push_back (describe ({ false, r.first, r.last, r.kind, r.firstIndex, r.last - r.first + 1 }));

    for (const auto& r : Device::padNoteRanges)
        drives.push_back (describe ({ true, r.first, r.last, Kind::pad, r.firstPad, r.last - r.first + 1 }));

    return drives;
}

bool isButton (Kind kind) { return kind == Kind::ccButton || kind == Kind::zeroButton || kind == Kind::bracketButton; }

double number (const std::ssub_match& match) { return std::stod (match.str()); }
} // namespace

//==============================================================================
TEST (ReadmeMapping, EachRowDrivesWhatTheDescriptionSays)
{
    const auto section = readMappingSection();
    ASSERT_FALSE (section.rows.empty()) << "no mapping table found in " << VARNELO_README;

    std::vector<std::string> stated;

    for (const auto& row : section.rows)
    {
        Drive drive;

        if (readDrive (row, drive))
            stated.push_back (describe (drive));
        else
            ADD_FAILURE() << "row not understood: | " << row.message << " | " << row.control << " |";
    }

    EXPECT_EQ (sorted (stated), sorted (drivesOfTheDescription()));
}

// The values a row's effect states: the value that presses and steps up, the
// fader's ends and scale, the encoder's step and range. A row that is
// "as above" says what the row before it says, of a control of the same sort.
TEST (ReadmeMapping, EachEffectStatesTheDescriptionsValues)
{
    const auto section = readMappingSection();
    ASSERT_FALSE (section.rows.empty()) << "no mapping table found in " << VARNELO_README;

    const auto range = SliderScale::maximum - SliderScale::minimum;
    auto previousKind = Kind::none;
    std::smatch m;

    for (const auto& row : section.rows)
    {
        Drive drive;

        if (! readDrive (row, drive))
            continue; // the test above names it

        SCOPED_TRACE ("row: " + row.message + " | " + row.control + " | " + row.effect);
        const auto& effect = row.effect;

        if (isButton (drive.kind))
        {
            if (effect == "as above")
                EXPECT_TRUE (isButton (previousKind)) << "\"as above\" after a row that is not a button's";
            else if (std::regex_match (effect, m, std::regex (R"(value (\d+) presses, any other value releases)")))
                EXPECT_EQ (std::stoi (m[1]), Device::pressedValue);
            else
                ADD_FAILURE() << "effect not understood";
        }
        else if (drive.kind == Kind::horizontalFader)
        {
            if (std::regex_match (effect, m, std::regex (R"(absolute and inverted: value 0 is the right end \(([\d.]+)\), (\d+) the left \(([\d.]+)\))")))
            {
                EXPECT_EQ (number (m[1]), SliderScale::maximum);
                EXPECT_EQ (std::stoi (m[2]), Device::maximumValue);
                EXPECT_EQ (number (m[3]), SliderScale::minimum);
            }
            else
            {
                ADD_FAILURE() << "effect not understood";
            }
        }
        else if (drive.kind == Kind::verticalFader)
        {
            EXPECT_EQ (effect, "as the horizontal fader");
        }
        else if (drive.kind == Kind::encoder)
        {
            if (std::regex_match (effect,
                                  m,
                                  std::regex (R"(value (\d+) steps up by ([\d.]+), any other value steps down; the value stays on the ([\d.]+) grid, )"
                                              R"(so (\d+) steps go from one end to the other exactly; a step that would leave ([\d.]+) to ([\d.]+) is dropped)")))
            {
                EXPECT_EQ (std::stoi (m[1]), Device::pressedValue);
                EXPECT_EQ (number (m[2]), SliderScale::encoderStep);
                EXPECT_EQ (number (m[3]), SliderScale::encoderStep);
                EXPECT_NEAR (number (m[4]) * SliderScale::encoderStep, range, 1e-9);
                EXPECT_EQ (number (m[5]), SliderScale::minimum);
                EXPECT_EQ (number (m[6]), SliderScale::maximum);
            }
            else
            {
                ADD_FAILURE() << "effect not understood";
            }
        }
        else if (drive.kind == Kind::pad)
        {
            if (effect == "as above")
                EXPECT_EQ (previousKind, Kind::pad) << "\"as above\" after a row that is not a pad's";
            else
                EXPECT_EQ (effect, "note-on with a velocity above 0 presses; note-off, or velocity 0, releases");
        }

        previousKind = drive.kind;
    }
}

// The cc buttons past those shown, which the text under the table names.
TEST (ReadmeMapping, TheHiddenButtonsAreTheDescriptions)
{
    const auto section = readMappingSection();
    std::smatch m;

    ASSERT_TRUE (std::regex_search (section.text, m, std::regex (R"(`cc(\d+)` to `cc(\d+)` are never shown)")))
        << "the mapping section no longer names the cc buttons never shown";
    EXPECT_EQ (std::stoi (m[1]), Device::countOf (Kind::ccButton) + 1);
    EXPECT_EQ (std::stoi (m[2]), ControlTable::rowOf (Kind::ccButton).built());
}
