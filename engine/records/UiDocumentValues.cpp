/*
 * Turns parts of the UI state document into text and back, and decides from them whether the
 * stored sources still match the ones at hand. sourcesUnchanged cuts the stored key with
 * splitSourceKey, then hands each half to sameSource, which falls back on content hashes when only
 * the time differs. The functions keep no state; malformed keys and hashes come back as an empty
 * optional, not as a guess.
 */
#include "engine/records/UiDocumentValues.h"

#include "engine/records/StoredValues.h"
#include "engine/records/UiDocumentNames.h"

namespace quimber::uidoc
{
namespace
{
// A key part cut at its last two bars: the path may hold bars of its own.
struct KeyParts
{
    juce::String path, size, time;
};

// Works from the end, so "/a|b.wav|1200|99;" gives path "/a|b.wav", size "1200" and time "99". A
// bar at position 0 is accepted, because "|0|0;" has an empty path.
std::optional<KeyParts> partsOf (const juce::String& entry)
{
    if (! entry.endsWithChar (';'))
        return std::nullopt;
    const auto body = entry.dropLastCharacters (1);
    const int timeBar = body.lastIndexOfChar ('|');
    const int sizeBar = timeBar > 0 ? body.substring (0, timeBar).lastIndexOfChar ('|') : -1;
    if (sizeBar < 0)
        return std::nullopt;
    return KeyParts { body.substring (0, sizeBar), body.substring (sizeBar + 1, timeBar), body.substring (timeBar + 1) };
}

bool sameSource (const juce::String& stored, const juce::String& current, const juce::String& storedHash,
                 const std::optional<std::uint64_t>& currentHash)
{
    // Identical parts need no hash, so this also holds when neither hash is known.
    if (stored == current)
        return true;
    const auto was = partsOf (stored), now = partsOf (current);
    if (! was || ! now || was->path != now->path || was->size != now->size)
        return false;
    // Only the times differ from here on. An absent or malformed hash on either side counts as
    // changed.
    const auto hash = parseContentHash (storedHash);
    return hash.has_value() && currentHash.has_value() && *hash == *currentHash;
}
} // namespace

juce::String sourceKeyEntry (const juce::File& file)
{
    if (file == juce::File())
        return "|0|0;";
    return sourceKeyEntry (file.getFullPathName(), file.getSize(), file.getLastModificationTime().toMilliseconds());
}

juce::String sourceKeyEntry (const juce::String& path, juce::int64 size, juce::int64 modifiedMs)
{
    return path + "|" + juce::String (size) + "|" + juce::String (modifiedMs) + ";";
}

// The known paths are matched as prefixes because a path may itself hold ';' or '|'. With paths
// "/a;b.wav" and "", the key "/a;b.wav|10|20;|0|0;" splits into "/a;b.wav|10|20;" and "|0|0;".
std::optional<std::array<juce::String, 2>> splitSourceKey (const juce::String& key, const std::array<juce::String, 2>& paths)
{
    const auto isDecimal = [] (const juce::String& text)
    {
        // A minus sign is allowed since a time before the epoch is negative.
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        return digits.isNotEmpty() && digits.containsOnly ("0123456789");
    };

    std::array<juce::String, 2> entries;
    auto rest = key;
    for (size_t i = 0; i < 2; ++i)
    {
        // path "|" size "|" time ";", with the path known and two decimal numbers.
        const auto head = paths[i] + "|";
        // The search for ';' starts behind the path, so one inside the path does not end the
        // entry.
        const int end = rest.startsWith (head) ? rest.indexOfChar (head.length(), ';') : -1;
        const auto numbers = rest.substring (head.length(), end);
        if (end < 0 || ! numbers.containsChar ('|') || ! isDecimal (numbers.upToFirstOccurrenceOf ("|", false, false))
            || ! isDecimal (numbers.fromFirstOccurrenceOf ("|", false, false)))
            return std::nullopt;
        entries[i] = rest.substring (0, end + 1);
        rest = rest.substring (end + 1);
    }
    // Text left after the second entry makes the whole key invalid.
    if (rest.isNotEmpty())
        return std::nullopt;
    return entries;
}

juce::String formatContentHash (std::uint64_t hash)
{
    // The padding restores leading zeros, which parseContentHash needs for its length check: 255
    // becomes "00000000000000ff".
    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}

std::optional<std::uint64_t> parseContentHash (const juce::String& text)
{
    // Checked up front because getHexValue64 skips characters that are not hexadecimal digits
    // instead of failing.
    if (text.length() != 16 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;
    return (std::uint64_t) text.getHexValue64();
}

bool sourcesUnchanged (const juce::ValueTree& document, const std::array<juce::String, 2>& entries,
                       const std::array<std::optional<std::uint64_t>, 2>& hashes)
{
    if (! document.hasProperty (sourceKey))
        return true;
    const auto stored = document[sourceKey].toString();
    const auto parts = splitSourceKey (stored, { document[sampleAPath].toString(), document[sampleBPath].toString() });
    // A key that cannot be split can still match as a whole, but then the hashes are not
    // consulted.
    if (! parts)
        return stored == entries[0] + entries[1];
    for (size_t i = 0; i < 2; ++i)
        if (! sameSource ((*parts)[i], entries[i], document[i == 0 ? sampleAHash : sampleBHash].toString(), hashes[i]))
            return false;
    return true;
}

juce::String formatSelectedEvents (const std::set<std::int64_t>& ids)
{
    juce::String text;
    // The longest id, "-9223372036854775808", has 20 characters, plus one for the space.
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
