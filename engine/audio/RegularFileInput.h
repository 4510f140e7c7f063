#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace quimber
{
// Paths that come from stored state must not make us read anything but a plain local file: a
// named pipe blocks the reader until someone writes, a device never ends, a link may lead
// anywhere and a network path may hang or hand out credentials.

// True for a network path ("\\server\share", "//server/share").
bool isNetworkPath (const juce::String& path) noexcept;

// A cheap look without opening anything: an absolute local path naming a regular file that is not a
// symbolic link. Opening with RegularFileInput checks again on what was opened.
bool isPlainLocalFile (const juce::String& path);

// A regular file opened for reading without blocking and without following a final link, with
// the type checked on the opened file. Reads stop (nothing more is read) once the cancel flag,
// when given, becomes true, so a long read can be abandoned from another thread.
class RegularFileInput : public juce::InputStream
{
public:
    // Why open refused a path: a text for the log, and whether the file is there but the user
    // may not read it.
    struct Refusal
    {
        juce::String reason;
        bool noPermission = false;
    };

    // Null, with the reason in refusal when given, unless the path is an absolute local path
    // of a readable regular file.
    static std::unique_ptr<RegularFileInput> open (const juce::File& file, const std::atomic<bool>* cancel = nullptr,
                                                   Refusal* refusal = nullptr);

    // Another stream over the same opened file, with a position of its own.
    std::unique_ptr<RegularFileInput> reopen() const;

    ~RegularFileInput() override;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    // True once a read was refused because the cancel flag was set.
    bool wasCancelled() const noexcept { return cancelled; }

    struct Opened;

private:
    RegularFileInput (std::shared_ptr<Opened> opened, const std::atomic<bool>* cancel);

    std::shared_ptr<Opened> opened;
    const std::atomic<bool>* cancel;
    juce::int64 position = 0;
    bool cancelled = false;
};
} // namespace quimber
