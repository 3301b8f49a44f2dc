// The README's list of the virtual controller's commands, held to the table
// that the virtual controller's parser reads: the list is the indented block
// under the README's virtual-controller heading, one command a line, the
// command's word first. A command the table has and the list lacks, or a
// line the list has that no command starts, fails here, naming it.
#include "ReadmeSection.h"
#include "ScriptCommands.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
// The first word of each line of the first indented block under the heading.
juce::StringArray listedCommandWords()
{
    juce::StringArray words;

    for (const auto& line : readmeSection ("## Without the controller: the virtual controller"))
    {
        if (line.startsWith ("    "))
            words.add (line.trim().upToFirstOccurrenceOf (" ", false, false));
        else if (! words.isEmpty() && line.trim().isNotEmpty())
            break; // the block has ended
    }

    return words;
}
} // namespace

TEST (ReadmeCommands, TheListHasEveryCommandAndNoOther)
{
    const auto listed = listedCommandWords();
    ASSERT_FALSE (listed.isEmpty()) << "no indented block of commands under the virtual controller's heading in " << VARNELO_README;

    juce::StringArray missing, extra;

    for (const auto& command : ScriptCommands::all)
    {
        const juce::String word (command.word.data(), command.word.size());

        if (! listed.contains (word))
            missing.add (word);
    }

    for (const auto& word : listed)
        if (ScriptCommands::find (word.toStdString()) == nullptr)
            extra.addIfNotAlreadyThere (word);

    EXPECT_TRUE (missing.isEmpty()) << "commands the README's list lacks: " << missing.joinIntoString (", ");
    EXPECT_TRUE (extra.isEmpty()) << "lines in the README's list that no command starts: " << extra.joinIntoString (", ");
}
