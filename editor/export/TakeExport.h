#pragma once

#include "editor/export/FileExport.h"
#include "editor/panels/FileDragHandle.h"
#include "engine/records/Arrangement.h"
#include "engine/records/RenderedTake.h"

#include <functional>
#include <memory>

// The window's export and drag operations on its current take, as plain functions: the window
// gathers its state into a CurrentTake and forwards. Message thread only.

// Texts the window shows for these operations.
inline const char* const dragFailedStatus = "Could not start drag - use EXPORT";
inline const char* const audioOnlyTakeInfo = "Saved audio / NEW TAKE ALL enables slices and MIDI";

// What the operations read of the window.
struct CurrentTake
{
    const juce::MemoryBlock& renderedWav;                         // the WAV bytes currently delivered
    std::shared_ptr<const quimber::RenderedTake> take;            // the workflow panel's current take, or null
    std::shared_ptr<const quimber::Arrangement> liveArrangement;  // its latest live re-render, or null
    juce::File lastRenderFile;
    bool hasRenderedTake = false;
    int midiKey = 60;
    double bpm = 120.0;                                           // the window's tempo field
};

// Where files for the host go, and the registry of temporary files the processor deletes.
struct TemporaryFiles
{
    juce::File folder;
    std::function<void (const juce::File&)> add, remove;
    FileStreamOpener openStream; // the framework's file stream when empty
};

// The arrangement the groove MIDI file is made of: the live re-render's, else the take's; null
// without a current take whose arrangement is valid.
const quimber::Arrangement* grooveArrangement (const CurrentTake&);
juce::MemoryBlock grooveMidiBytes (const CurrentTake&);

// The tempo in the WAV export's name: the current take's "bpm" control, else the window's.
double exportTempo (const CurrentTake&);
// In the first existing of the Music, Documents and home folders.
juce::File defaultWavExportFile (double tempo);   // "Ostrel_" + tempo with one decimal + "bpm.wav"
juce::File defaultGrooveExportFile();             // "Ostrel_groove.mid"

// The export dialogs (the window checks first that no export is open and the live render is done).
// Null when there is nothing to export.
std::unique_ptr<FileExport> startWavExport (FileChoosers&, const CurrentTake&, FileExport::Finished,
                                            FileStreamOpener openStream = {});
std::unique_ptr<FileExport> startGrooveMidiExport (FileChoosers&, const CurrentTake&, FileExport::Finished,
                                                   FileStreamOpener openStream = {});

// The file a drag hands to the host, written and registered as temporary when needed; empty when
// there is none. The window checks first that the live render is done.
juce::File prepareDragFile (bool midi, const CurrentTake&, const TemporaryFiles&);

// Puts the AUDIO and MIDI handles in step with the current take; writes a new groove MIDI file
// for the MIDI handle each time. True when the take has audio but no arrangement (an old take).
bool updateDragHandles (const CurrentTake&, const TemporaryFiles&, quimber::FileDragHandle& audio,
                        quimber::FileDragHandle& midi);
