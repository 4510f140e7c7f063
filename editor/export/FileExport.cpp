/*
 * Saves bytes already held in memory to a file the user picks. The start call opens the dialog and
 * returns at once; the answer arrives later in answered, which asks again, or writes and reports
 * once through finish. The dialog callback captures this, so the caller has to keep the returned
 * export alive until the outcome is reported.
 */
#include "editor/export/FileExport.h"

std::unique_ptr<FileExport> FileExport::start (FileChoosers& choosers, Settings settings, juce::MemoryBlock bytes,
                                               Finished finished)
{
    // With nothing to save the caller gets null, no dialog opens and finished is never called.
    if (bytes.isEmpty())
        return {};
    // Copied first, because settings is moved into the export before ask needs the path.
    const auto defaultFile = settings.defaultFile;
    std::unique_ptr<FileExport> e (new FileExport (choosers, std::move (settings), std::move (bytes), std::move (finished)));
    e->ask (defaultFile);
    return e;
}

FileExport::FileExport (FileChoosers& c, Settings s, juce::MemoryBlock b, Finished f)
    : choosers (c), settings (std::move (s)), bytes (std::move (b)), finished (std::move (f))
{
}

FileExport::~FileExport() = default;

void FileExport::ask (const juce::File& start)
{
    FileChoosers::Request request;
    request.title = settings.title;
    request.start = start;
    request.patterns = "*." + settings.extension;
    // The dialog's answer comes later, never from inside this call.
    dialog = choosers.saveFile (request, [this] (const juce::File& chosen) { answered (chosen); });
}

void FileExport::answered (const juce::File& chosen)
{
    dialog.reset();
    if (chosen == juce::File())
    {
        finish (Outcome::cancelled, {}, WriteFailure::none);
        return;
    }

    const auto target = chosen.hasFileExtension (settings.extension) ? chosen : chosen.withFileExtension (settings.extension);
    // The extension changed the name, as loop.txt becomes loop.wav for "wav", so the user's answer
    // was about another file. If the new name is taken, the dialog reopens on it; accepting it
    // there makes target equal chosen and goes on to the write.
    if (target != chosen && target.existsAsFile())
    {
        ask (target);
        return;
    }

    const auto failure = writeWholeFile (target, bytes, settings.openStream);
    finish (failure == WriteFailure::none ? Outcome::written : Outcome::failed, target, failure);
}

void FileExport::finish (Outcome outcome, const juce::File& file, WriteFailure failure)
{
    // Last: the owner may destroy this export from the callback.
    auto callback = std::move (finished);
    // A move need not leave the source empty; clearing it keeps a second finish silent.
    finished = nullptr;
    if (callback)
        callback (outcome, file, failure);
}

juce::String FileExport::statusText (Outcome outcome, const juce::File& file, WriteFailure failure)
{
    switch (outcome)
    {
        case Outcome::written: return "Exported " + file.getFileName();
        case Outcome::cancelled: return {};
        case Outcome::failed: break;
    }
    // Only failed gets this far.
    switch (failure)
    {
        case WriteFailure::fileReadOnly: return "Export failed - the file is read-only";
        case WriteFailure::diskFull:     return "Export failed - the disk is full";
        case WriteFailure::notAFile:     return "Export failed - that name is not a file";
        case WriteFailure::brokenLink:   return "Export failed - the link leads to no file";
        case WriteFailure::writeFailed:  return "Export failed - the file could not be written";
        case WriteFailure::none:
        case WriteFailure::folderNotWritable: break;
    }
    return "Export failed - choose a writable folder";
}
