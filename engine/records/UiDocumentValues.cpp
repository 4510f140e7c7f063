#include "engine/records/UiDocumentValues.h"

#include "engine/records/StoredValues.h"

namespace quimber::uidoc
{
juce::String sourceKeyEntry (const juce::File& file)
{
    if (file == juce::File())
        return "|0|0;";
    return file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
           + juce::String (file.getLastModificationTime().toMilliseconds()) + ";";
}

juce::String formatSelectedEvents (const std::set<std::int64_t>& ids)
{
    juce::String text;
    text.preallocateBytes (ids.size() * 21);
    for (const auto id : ids)
        text << juce::String ((juce::int64) id) << ' ';
    return text;
}

std::set<std::int64_t> parseSelectedEvents (const juce::String& text)
{
    std::set<std::int64_t> ids;
    for (const auto& token : juce::StringArray::fromTokens (text, " \t\r\n", ""))
    {
        if (token.isEmpty())
            continue; // two blanks in a row, or the blank after the last id
        std::int64_t id = 0;
        if (parseDecimalInt64 (token, id) != DecimalParse::overflow)
            ids.insert (id);
    }
    return ids;
}
} // namespace quimber::uidoc
