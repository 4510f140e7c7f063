#pragma once

#include "editor/export/WholeFileWriter.h"
#include "platform/FileChoosers.h"

#include <functional>
#include <memory>

// One export of bytes to a file the user names: the save dialog, the extension forced onto the
// answer, the dialog again when that forced name is another existing file (the dialog only
// warned about the name as typed), then the whole write. Message thread only.
class FileExport
{
public:
    enum class Outcome { cancelled, written, failed };

    // Called once at the end with the outcome, the file written or tried (empty on cancel) and,
    // for a failure, why (WriteFailure::none otherwise). The owner may destroy the export from
    // inside it.
    using Finished = std::function<void (Outcome, const juce::File&, WriteFailure)>;

    struct Settings
    {
        juce::String title;
        juce::File defaultFile;
        juce::String extension;         // without the dot; also the dialog's pattern
        FileStreamOpener openStream;    // the framework's file stream when empty
    };

    // Opens the dialog. Null, with no dialog and no call of finished, when bytes are empty.
    // Destroying the export closes its dialog; finished is then never called.
    static std::unique_ptr<FileExport> start (FileChoosers& choosers, Settings settings, juce::MemoryBlock bytes,
                                              Finished finished);

    ~FileExport();

    // The status line's text for an outcome: "Exported " + the file name, what failed, or nothing
    // for a cancel.
    static juce::String statusText (Outcome outcome, const juce::File& file, WriteFailure failure);

private:
    FileExport (FileChoosers&, Settings, juce::MemoryBlock, Finished);

    void ask (const juce::File& start);
    void answered (const juce::File& chosen);
    void finish (Outcome, const juce::File&, WriteFailure);

    FileChoosers& choosers;
    Settings settings;
    juce::MemoryBlock bytes;
    Finished finished;
    std::unique_ptr<FileChoosers::Dialog> dialog;

    JUCE_DECLARE_NON_COPYABLE (FileExport)
};
