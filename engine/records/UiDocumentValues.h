#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>

// Values of the UI state document that the window writes and the processor reads back, each in
// the one text form both sides share.
namespace quimber::uidoc
{
// One source's part of "sourceKey": full path + "|" + size in bytes + "|" + last modification in
// milliseconds since the epoch + ";". No file gives "|0|0;"; a file that is gone gives its path
// with size 0 and time 0.
juce::String sourceKeyEntry (const juce::File& file);
juce::String sourceKeyEntry (const juce::String& path, juce::int64 size, juce::int64 modifiedMs); // as found earlier

// A stored "sourceKey" cut into Source A's and Source B's parts, given the two stored paths;
// none when it is not two such parts for exactly those paths.
std::optional<std::array<juce::String, 2>> splitSourceKey (const juce::String& key, const std::array<juce::String, 2>& paths);

// "sampleAHash", "sampleBHash": a file's content hash as 16 hexadecimal digits; none for any other text.
juce::String formatContentHash (std::uint64_t hash);
std::optional<std::uint64_t> parseContentHash (const juce::String& text);

// Whether the sources a document describes are the ones at hand: its "sourceKey" against the key
// parts of the sources now (entries) and the content hashes of what is loaded (none: not known).
// No "sourceKey" counts as the same. A source whose part differs from the stored one only in its
// time is the same when the document's hash of it equals the one at hand: copying, checking out or
// syncing gives files new times, not new bytes.
bool sourcesUnchanged (const juce::ValueTree& document, const std::array<juce::String, 2>& entries,
                       const std::array<std::optional<std::uint64_t>, 2>& hashes);

// "selectedEvents": the ids ascending, each in signed decimal followed by one space.
juce::String formatSelectedEvents (const std::set<std::int64_t>& ids);

// Tokens split at white space, each a 64-bit decimal id; a token without digits reads as id 0,
// one whose digits do not fit in 64 bits is dropped.
std::set<std::int64_t> parseSelectedEvents (const juce::String& text);
} // namespace quimber::uidoc
