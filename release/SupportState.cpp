/*
 * Stores the schedule as decimal numbers, one to a line: a format version of 1, the first-seen,
 * next-show and last-seen times, then the disabled flag as 0 or 1. Reading parses into local
 * values and assigns the caller's state after the last check has passed, so a malformed file
 * leaves it unchanged. Writing fills a temporary file beside the target, closes it and then hands
 * both to a move step that the caller can replace.
 */
#include "release/SupportState.h"

#include "platform/SharedFile.h"

#include <cstring>

namespace tremwick::release
{
namespace
{
// The longest text formatState makes from a valid state is 64 bytes: two flags of 2 bytes and
// three times of 19 digits plus a newline.
constexpr size_t maxStateFileBytes = 160;

// An optional "-" and at least one decimal digit, nothing else, within int64.
bool parseNumber (const char* begin, const char* end, juce::int64& value)
{
    const bool negative = begin != end && *begin == '-';
    if (negative)
        ++begin;
    if (begin == end)
        return false;

    // Accumulate towards the negative side, which holds one more value than the positive side.
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    juce::int64 result = 0;
    for (auto p = begin; p != end; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
        const int digit = *p - '0';
        // Division truncates towards zero, so this stops just before overflow: after
        // 922337203685477580 a digit 8 still fits and gives the lowest value, while a 9 is
        // refused.
        if (result < (lowest + digit) / 10)
            return false;
        result = result * 10 - digit;
    }
    // The lowest value has no positive counterpart, so 9223372036854775808 without a sign is
    // refused before the negation below would overflow.
    if (! negative && result == lowest)
        return false;

    value = negative ? result : -result;
    return true;
}

bool parseState (const char* data, size_t size, SupportState& state)
{
    juce::int64 fields[5] {};
    const char* lineStart = data;
    const char* const end = data + size;
    for (auto& field : fields)
    {
        const auto* lineEnd = static_cast<const char*> (std::memchr (lineStart, '\n', (size_t) (end - lineStart)));
        // The last line needs its newline too; a file cut short fails here.
        if (lineEnd == nullptr || ! parseNumber (lineStart, lineEnd, field))
            return false;
        lineStart = lineEnd + 1;
    }
    if (lineStart != end)
        return false;

    const auto [version, firstSeen, nextShow, lastSeen, disabled] = fields;
    // A stored first-seen time is positive, because zero stands for a card never seen.
    if (version != 1 || (disabled != 0 && disabled != 1) || firstSeen <= 0 || nextShow < firstSeen || lastSeen < firstSeen)
        return false;

    state = { firstSeen, nextShow, lastSeen, disabled == 1 };
    return true;
}

juce::String formatState (const SupportState& state)
{
    return "1\n" + juce::String (state.firstSeen) + "\n" + juce::String (state.nextShow) + "\n"
         + juce::String (state.lastSeen) + "\n" + (state.disabled ? "1\n" : "0\n");
}
}

bool readState (const juce::File& folder, SupportState& state)
{
    juce::MemoryBlock contents;
    switch (SharedFile::readRegularFile (folder.getChildFile (supportStateFileName), maxStateFileBytes, contents))
    {
        case SharedFile::ReadResult::missing: return true;
        case SharedFile::ReadResult::refused: return false;
        case SharedFile::ReadResult::read: break;
    }
    // An empty file counts as malformed, not as missing.
    return contents.getSize() > 0 && parseState (static_cast<const char*> (contents.getData()), contents.getSize(), state);
}

bool writeState (const juce::File& folder, const SupportState& state)
{
    return writeState (folder, state, SharedFile::replaceFile);
}

bool writeState (const juce::File& folder, const SupportState& state, const StateFileMove& move)
{
    const auto target = folder.getChildFile (supportStateFileName);
    if (SharedFile::isReadOnly (target))
        return false;

    const auto text = formatState (state);
    juce::TemporaryFile temporary (target); // deletes what is left of it when it goes
    {
        // The inner scope closes the stream before the file is moved.
        juce::FileOutputStream stream (temporary.getFile(), 16384);
        if (! stream.openedOk() || ! stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;
        // Flushing first makes the status below cover bytes that were still buffered.
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return move (temporary.getFile(), target);
}
}
