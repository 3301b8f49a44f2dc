// varnelo-pe-report: prints what a Windows executable declares about itself,
// one field a line, for the checks of the Windows build to compare with what
// it must be: the machine and subsystem from the PE headers, the DLLs it
// imports, every resource in its resource tree, and the fields of its version
// resources and manifests.
//
// Usage: varnelo-pe-report FILE.exe
// Exit status: 0 with the report on standard output; 2 if the file cannot be
// read as a PE image (the reason on standard error).
#include "PeImage.h"
#include "VersionResource.h"

#include <iostream>
#include <map>
#include <stdexcept>

namespace
{
constexpr int versionType = 16, manifestType = 24;

juce::String typeName (const juce::String& type)
{
    static const std::map<juce::String, const char*> names {
        { "1", "RT_CURSOR" }, { "2", "RT_BITMAP" }, { "3", "RT_ICON" }, { "4", "RT_MENU" }, { "5", "RT_DIALOG" }, { "6", "RT_STRING" }, { "7", "RT_FONTDIR" }, { "8", "RT_FONT" }, { "9", "RT_ACCELERATOR" }, { "10", "RT_RCDATA" }, { "11", "RT_MESSAGETABLE" }, { "12", "RT_GROUP_CURSOR" }, { "14", "RT_GROUP_ICON" }, { "16", "RT_VERSION" }, { "17", "RT_DLGINCLUDE" }, { "19", "RT_PLUGPLAY" }, { "20", "RT_VXD" }, { "21", "RT_ANICURSOR" }, { "22", "RT_ANIICON" }, { "23", "RT_HTML" }, { "24", "RT_MANIFEST" }
    };

    const auto found = names.find (type);
    return found != names.end() ? juce::String (found->second) : type;
}

juce::String hex (juce::uint32 value, int digits) { return juce::String::toHexString ((juce::int64) value).toUpperCase().paddedLeft ('0', digits); }

// An element and everything below it: one line per element with its path and
// attributes, in document order, and one per piece of text that is not blank.
void describeElement (const juce::XmlElement& element, const juce::String& parentPath, juce::StringArray& fields)
{
    const auto path = parentPath.isEmpty() ? element.getTagName() : parentPath + "/" + element.getTagName();
    auto line = "manifest.element " + path;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        line << " " << element.getAttributeName (i) << "=" << element.getAttributeValue (i).quoted();

    fields.add (line);

    for (const auto* child : element.getChildIterator())
    {
        if (! child->isTextElement())
            describeElement (*child, path, fields);
        else if (child->getText().trim().isNotEmpty())
            fields.add ("manifest.text " + path + " " + child->getText().trim().quoted());
    }
}

juce::StringArray describeManifest (const juce::MemoryBlock& data)
{
    juce::StringArray fields;
    juce::XmlDocument document (juce::String::createStringFromData (data.getData(), (int) data.getSize()));

    if (const auto root = document.getDocumentElement())
        describeElement (*root, {}, fields);
    else
        fields.add ("manifest.error " + document.getLastParseError().quoted());

    return fields;
}

juce::StringArray describe (const PeImage& image)
{
    juce::StringArray fields;
    fields.add ("machine " + hex (image.getMachine(), 4));
    fields.add ("optional-header " + hex (image.getOptionalHeaderMagic(), 4));
    fields.add ("subsystem " + juce::String (image.getSubsystem()));

    for (const auto& dll : image.getImportedDlls())
        fields.add ("import " + dll);

    for (const auto& resource : image.getResources())
        fields.add ("resource " + typeName (resource.type) + " " + resource.name + " " + hex (resource.language, 4));

    for (const auto& resource : image.getResources())
    {
        if (resource.type == juce::String (versionType))
            fields.addArray (VersionResource (resource.data).getFields());
        else if (resource.type == juce::String (manifestType))
            fields.addArray (describeManifest (resource.data));
    }

    return fields;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "Usage: varnelo-pe-report FILE.exe" << std::endl;
        return 2;
    }

    try
    {
        const PeImage image (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

        for (const auto& field : describe (image))
            std::cout << field << "\n";

        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << argv[1] << ": " << e.what() << std::endl;
        return 2;
    }
}
