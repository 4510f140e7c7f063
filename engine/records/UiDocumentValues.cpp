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

std::optional<std::array<juce::String, 2>> splitSourceKey (const juce::String& key, const std::array<juce::String, 2>& paths)
{
    const auto isDecimal = [] (const juce::String& text)
    {
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        return digits.isNotEmpty() && digits.containsOnly ("0123456789");
    };

    std::array<juce::String, 2> entries;
    auto rest = key;
    for (size_t i = 0; i < 2; ++i)
    {
        // path "|" size "|" time ";", with the path known and two decimal numbers.
        const auto head = paths[i] + "|";
        const int end = rest.startsWith (head) ? rest.indexOfChar (head.length(), ';') : -1;
        const auto numbers = rest.substring (head.length(), end);
        if (end < 0 || ! numbers.containsChar ('|') || ! isDecimal (numbers.upToFirstOccurrenceOf ("|", false, false))
            || ! isDecimal (numbers.fromFirstOccurrenceOf ("|", false, false)))
            return std::nullopt;
        entries[i] = rest.substring (0, end + 1);
        rest = rest.substring (end + 1);
    }
    if (rest.isNotEmpty())
        return std::nullopt;
    return entries;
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
