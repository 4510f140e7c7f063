/*
 * Derives the bytes, file names and temporary files for export and drag from a CurrentTake,
 * keeping no state of its own. Both routes get their MIDI bytes from grooveMidiBytes, which picks
 * the arrangement through grooveArrangement. Dialog exports hand their bytes to FileExport, while
 * drags write theirs into the temporary folder under a new unique name.
 */
#include "editor/export/TakeExport.h"

#include "editor/export/GrooveMidiFile.h"
#include "editor/main/SettingsFiles.h"
#include "engine/records/StoredValues.h"
#include "views/ExternalFileDrag.h"

#include <cmath>

namespace
{
// The Music folder, else Documents, else home: a new account may have no Music folder yet.
juce::File exportFolder()
{
    return quimber::settingsfiles::userStartFolder();
}

bool hasValidArrangement (const CurrentTake& c)
{
    return c.take != nullptr && c.take->arrangement.isValid();
}

juce::File writeTemporary (const TemporaryFiles& files, const juce::String& prefix, const juce::String& extension,
                           const juce::MemoryBlock& bytes)
{
    // Files of the temporary folder are worthless after a crash: nothing waits for the disk.
    auto file = writeUniqueFile (files.folder, prefix, extension, bytes, files.openStream, FileDurability::scratch);
    // Only a file that was really written is registered, and a caller without a registry may leave
    // add empty.
    if (file != juce::File() && files.add)
        files.add (file);
    return file;
}
} // namespace

// The take's own arrangement must be valid even when a live one exists. The pointer is borrowed:
// it lasts only as long as the take or live arrangement it points into.
const quimber::Arrangement* grooveArrangement (const CurrentTake& c)
{
    if (! hasValidArrangement (c))
        return nullptr;
    return c.liveArrangement != nullptr ? c.liveArrangement.get() : &c.take->arrangement;
}

// Without an arrangement the bytes stay empty, which makes FileExport::start return null and
// writeUniqueFile return an empty file.
juce::MemoryBlock grooveMidiBytes (const CurrentTake& c)
{
    juce::MemoryBlock bytes;
    if (const auto* a = grooveArrangement (c))
        createGrooveMidiFile (*a, bytes, c.midiKey);
    return bytes;
}

double exportTempo (const CurrentTake& c)
{
    if (c.take == nullptr)
        return c.bpm;
    // The take's own tempo: the field may show another one by now.
    const auto stored = quimber::readStoredDouble (c.take->controls.getProperty ("bpm"), c.bpm);
    // A stored infinity or NaN would end up in the file name, so the window's tempo replaces it.
    return std::isfinite (stored) ? stored : c.bpm;
}

juce::File defaultWavExportFile (double tempo)
{
    return exportFolder().getChildFile ("Ostrel_" + juce::String (tempo, 1) + "bpm.wav");
}

juce::File defaultGrooveExportFile()
{
    return exportFolder().getChildFile ("Ostrel_groove.mid");
}

std::unique_ptr<FileExport> startWavExport (FileChoosers& choosers, const CurrentTake& c, FileExport::Finished finished,
                                            FileStreamOpener openStream)
{
    if (! c.hasRenderedTake)
        return {};
    // The export gets its own copy of the WAV bytes, so a take delivered while the dialog is open
    // does not change what is written.
    return FileExport::start (choosers, { "Export rendered loop", defaultWavExportFile (exportTempo (c)), "wav", std::move (openStream) },
                              c.renderedWav, std::move (finished));
}

std::unique_ptr<FileExport> startGrooveMidiExport (FileChoosers& choosers, const CurrentTake& c,
                                                   FileExport::Finished finished, FileStreamOpener openStream)
{
    return FileExport::start (choosers, { "Export Groove MIDI", defaultGrooveExportFile(), "mid", std::move (openStream) },
                              grooveMidiBytes (c), std::move (finished));
}

juce::File prepareDragFile (bool midi, const CurrentTake& c, const TemporaryFiles& files)
{
    if (midi)
        return writeTemporary (files, "Ostrel_", "mid", grooveMidiBytes (c));

    // The render file still holds the current audio unless a live re-render changed it.
    if ((c.take == nullptr || c.renderedWav == c.take->wav) && isUsableDragFile (c.lastRenderFile))
        return c.lastRenderFile;
    // Also reached when the render file is no longer usable; the bytes in memory then make a new
    // one.
    return writeTemporary (files, "Ostrel_", "wav", c.renderedWav);
}

bool updateDragHandles (const CurrentTake& c, const TemporaryFiles& files, quimber::FileDragHandle& audio,
                        quimber::FileDragHandle& midi)
{
    audio.file = c.hasRenderedTake ? c.lastRenderFile : juce::File();
    audio.setEnabled (isUsableDragFile (audio.file));

    // Cleared first, so that both the early return and a failed write leave the handle empty and
    // disabled.
    midi.file = juce::File();
    midi.setEnabled (false);
    if (! hasValidArrangement (c))
        return c.hasRenderedTake;

    const auto groove = writeTemporary (files, "Ostrel_groove_", "mid", grooveMidiBytes (c));
    if (groove != juce::File())
    {
        midi.file = groove;
        midi.setEnabled (isUsableDragFile (groove));
    }
    // Also false when the MIDI file could not be written: the result tells only whether audio
    // lacks an arrangement.
    return false;
}
