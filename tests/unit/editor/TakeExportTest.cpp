/*
 * Checks how a rendered take leaves the editor: through a save dialog as WAV or groove MIDI, or as
 * a file dragged out of the window. The fixture gives the export code fake dialogs with prepared
 * answers, and records finished exports and registered temporary files. Dialog answers arrive as
 * posted messages, so a test starts an export, keeps the returned object alive, delivers the
 * messages and only then looks at the outcome and the disk. The last test covers the snapshot that
 * restores the transport after a hand-off to the DAW.
 */
#include "GrooveMidiFixtures.h"
#include "editor/export/GrooveMidiFile.h"
#include "editor/export/TakeExport.h"
#include "editor/export/TransportSnapshot.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/common/FakeFileChoosers.h"
#include "tests/unit/common/SandboxHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

// A file stream that takes only the first `budget` bytes, then either fails as a full disk does
// or claims success for bytes it dropped.
class ShortWriteStream final : public juce::FileOutputStream
{
public:
    // claimSuccess chooses between the two ways of running short: write reports the loss, or
    // returns true in spite of it.
    ShortWriteStream (const juce::File& f, size_t budgetBytes, bool claimSuccess)
        : juce::FileOutputStream (f), budget (budgetBytes), claim (claimSuccess) {}

    // The budget shrinks with each call, so it limits the whole stream and not a single write.
    // With a budget of 10, a write of 100 bytes puts 10 in the file and drops 90; the result is
    // false, or true when claim is set.
    bool write (const void* data, size_t size) override
    {
        const auto taken = std::min (size, budget);
        budget -= taken;
        juce::FileOutputStream::write (data, taken);
        return taken == size || claim;
    }

private:
    size_t budget;
    bool claim;
};

juce::MemoryBlock bytesOf (const char* text) { return { text, strlen (text) }; }

// The block has no WAV header. The tests only compare bytes, and a different fill makes two blocks
// of the same size differ.
juce::MemoryBlock wavLike (char fill, size_t size = 100)
{
    juce::MemoryBlock b (size);
    b.fillWith ((juce::uint8) fill);
    return b;
}

// Returned as a non-const pointer, so that a test can afterwards clear the events or alter the
// controls to get a take that is only partly usable.
std::shared_ptr<quimber::RenderedTake> takeWith (const quimber::Arrangement& a, const juce::MemoryBlock& wav, double bpm)
{
    auto take = std::make_shared<quimber::RenderedTake>();
    take->arrangement = a;
    take->wav = wav;
    take->controls.setProperty ("bpm", bpm, nullptr);
    return take;
}

struct Outcome
{
    FileExport::Outcome outcome;
    juce::File file;
    WriteFailure failure;
};

// Holds what the callbacks write to. Those callbacks capture this, so an export must not deliver
// its result after the fixture is gone.
struct TakeExportTest : ::testing::Test
{
    // Used only for its unique path: SetUp makes a folder there instead of a file.
    juce::TemporaryFile folderHolder;
    juce::File folder, temporaryFolder;
    FakeFileChoosers choosers;
    std::vector<Outcome> outcomes;
    juce::Array<juce::File> registered;
    Log log;
    const quimber::Arrangement groove = grooveMidiFixtures().front().arrangement;
    juce::MemoryBlock renderedWav = wavLike ('A');

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        temporaryFolder = folder.getChildFile ("tmp/Ostrel"); // created when first needed
    }

    void TearDown() override
    {
        // Modes are restored first, since an ordinary user cannot delete files inside a read-only
        // folder. For a test that made none of these paths chmod simply fails, and its result is
        // ignored.
        for (const auto& f : { folder.getChildFile ("locked"), folder.getChildFile ("locked/out.wav"), folder.getChildFile ("held.wav") })
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }

    juce::File file (const juce::String& path) { return folder.getChildFile (path); }

    FileExport::Finished record()
    {
        return [this] (FileExport::Outcome o, const juce::File& f, WriteFailure w) { outcomes.push_back ({ o, f, w }); };
    }

    // The callbacks mirror the register and unregister calls in registered, so a test can see
    // which files are still to be cleaned up. The stream opener is left empty; a test that needs
    // failing writes sets its own.
    TemporaryFiles temporaryFiles()
    {
        return { temporaryFolder,
                 [this] (const juce::File& f) { registered.addIfNotAlreadyThere (f); log.push_back ("add " + f.getFileName().toStdString()); },
                 [this] (const juce::File& f) { registered.removeAllInstancesOf (f); log.push_back ("remove " + f.getFileName().toStdString()); },
                 {} };
    }

    // The tempo of 100.0 differs from the takes' own tempos, so a suggested file name shows which
    // of the two was used. The null pointer is the place of the live arrangement.
    CurrentTake current (std::shared_ptr<const quimber::RenderedTake> take, juce::File lastRender = {})
    {
        return { renderedWav, std::move (take), nullptr, lastRender, true, 60, 100.0 };
    }

    // Looks at the folder itself and not below it, and gives an empty list when the folder has not
    // been created.
    juce::Array<juce::File> temporaryFolderFiles() const
    {
        return temporaryFolder.findChildFiles (juce::File::findFiles, false);
    }
};
} // namespace

// Every way the user's export can end, from the dialog's answers to what is on disk.
TEST_F (TakeExportTest, WavExportOutcomesByTable)
{
    const auto existing = bytesOf ("an older file the user keeps");
    struct Case
    {
        const char* name;
        std::vector<juce::String> answers;     // paths below the test folder; "" is a cancel
        std::function<void (TakeExportTest&)> prepare;
        // Left empty, the export opens an ordinary file stream.
        FileStreamOpener openStream;
        FileExport::Outcome outcome;
        const char* written;                   // the file that must hold the WAV afterwards, if any
        int dialogs;
        const char* status = nullptr;          // the status line after a failure
    };
    // Ten bytes of the 100 get through. With claim set, write itself reports no error, so only a
    // check of what reached the file can reveal the loss.
    const auto shortStream = [] (bool claim) -> FileStreamOpener {
        return [claim] (const juce::File& f) { return std::make_unique<ShortWriteStream> (f, 10, claim); };
    };
    const auto keep = [existing] (const char* path) {
        return [existing, path] (TakeExportTest& t) { ASSERT_TRUE (t.file (path).replaceWithData (existing.getData(), existing.getSize())); };
    };

    // Mode 0555 leaves the folder searchable but lets no file be created in it, so the export
    // fails on the folder and not on the name.
    const auto readOnlyFolder = [] (TakeExportTest& t) {
        ASSERT_TRUE (t.file ("locked").createDirectory());
        ::chmod (t.file ("locked").getFullPathName().toRawUTF8(), 0555);
    };
    const auto readOnlyFile = [keep] (TakeExportTest& t) {
        keep ("held.wav") (t);
        ::chmod (t.file ("held.wav").getFullPathName().toRawUTF8(), 0444);
    };
    const auto linkToKept = [keep] (TakeExportTest& t) {
        keep ("held.wav") (t);
        // The target is relative and resolves against the folder of the link, so both names refer
        // to the same file.
        ASSERT_EQ (::symlink ("held.wav", t.file ("link.wav").getFullPathName().toRawUTF8()), 0);
    };
    const char* const folderText = "Export failed - choose a writable folder";
    const char* const writeText = "Export failed - the file could not be written";

    // The forced extension decides the number of dialogs. "out" becomes out.wav, which is free, so
    // one is enough. "held" becomes held.wav, a file the dialog never asked about, so the user
    // must confirm it in a second one. Choosing held.wav directly needs no second question.
    const Case cases[] = {
        { "saved", { "out.wav" }, {}, {}, FileExport::Outcome::written, "out.wav", 1 },
        { "extension forced", { "out" }, {}, {}, FileExport::Outcome::written, "out.wav", 1 },
        { "upper-case extension kept", { "OUT.WAV" }, {}, {}, FileExport::Outcome::written, "OUT.WAV", 1 },
        { "cancelled", { "" }, {}, {}, FileExport::Outcome::cancelled, nullptr, 1 },
        { "replacing a file the dialog warned about", { "held.wav" }, keep ("held.wav"), {}, FileExport::Outcome::written, "held.wav", 1 },
        { "forced name is another file: asked again, then cancelled", { "held", "" }, keep ("held.wav"), {},
          FileExport::Outcome::cancelled, nullptr, 2 },
        { "forced name is another file: asked again, then confirmed", { "held", "held.wav" }, keep ("held.wav"), {},
          FileExport::Outcome::written, "held.wav", 2 },
        { "a link to a kept file is written through", { "link.wav" }, linkToKept, {}, FileExport::Outcome::written, "link.wav", 1 },
        { "read-only folder", { "locked/out.wav" }, readOnlyFolder, {}, FileExport::Outcome::failed, nullptr, 1, folderText },
        { "missing folder", { "missing/out.wav" }, {}, {}, FileExport::Outcome::failed, nullptr, 1, folderText },
        { "read-only file", { "held.wav" }, readOnlyFile, {}, FileExport::Outcome::failed, nullptr, 1,
          "Export failed - the file is read-only" },
        { "a write that fails part way", { "held.wav" }, keep ("held.wav"), shortStream (false), FileExport::Outcome::failed,
          nullptr, 1, writeText },
        { "bytes dropped without an error", { "held.wav" }, keep ("held.wav"), shortStream (true), FileExport::Outcome::failed,
          nullptr, 1, writeText },
        { "a folder under the forced name", { "dir" }, [] (TakeExportTest& t) { ASSERT_TRUE (t.file ("dir.wav").createDirectory()); },
          {}, FileExport::Outcome::failed, nullptr, 1, "Export failed - that name is not a file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        if (c.prepare)
            c.prepare (*this);
        // Taken after prepare, so that the files a case sets up belong to the expected listing.
        const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true);
        outcomes.clear();
        choosers.launches.clear();
        // An empty answer must become an empty File. Passed through file() it would name the test
        // folder itself, which is not a cancel.
        for (const auto& a : c.answers)
            choosers.answers.push_back (a.isEmpty() ? juce::File() : file (a));

        auto take = takeWith (groove, renderedWav, 128.0);
        auto exporter = startWavExport (choosers, current (take), record(), c.openStream);
        ASSERT_NE (exporter, nullptr);
        // The dialog's answer is handled here, not in startWavExport, and the exporter has to be
        // alive until then.
        deliverPostedMessages();

        // One report for the whole export, even when the user was asked twice.
        ASSERT_EQ (outcomes.size(), 1u);
        EXPECT_EQ (outcomes[0].outcome, c.outcome);
        EXPECT_EQ ((int) choosers.launches.size(), c.dialogs);
        // No answer left over means that the expected dialogs really took them.
        EXPECT_TRUE (choosers.answers.empty());
        EXPECT_EQ (choosers.openDialogs, 0);

        if (c.written != nullptr)
        {
            EXPECT_EQ (outcomes[0].file, file (c.written));
            juce::MemoryBlock onDisk;
            EXPECT_TRUE (file (c.written).loadFileAsData (onDisk));
            EXPECT_EQ (onDisk, renderedWav);
            EXPECT_EQ (FileExport::statusText (c.outcome, outcomes[0].file, outcomes[0].failure), "Exported " + juce::String (c.written));
            if (juce::String (c.written) == "link.wav")
            {
                // Replacing the link by renaming a finished file over it would also leave the
                // right bytes under this name, but as a plain file, with the kept file unchanged
                // behind it.
                EXPECT_TRUE (file ("link.wav").isSymbolicLink());
            }
        }
        else
        {
            // Nothing new on disk, no temporary left over, a kept file untouched.
            EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true), before);
            if (file ("held.wav").existsAsFile())
            {
                EXPECT_EQ (file ("held.wav").loadFileAsString(), existing.toString());
            }
        }

        if (c.outcome == FileExport::Outcome::failed)
        {
            EXPECT_EQ (FileExport::statusText (c.outcome, outcomes[0].file, outcomes[0].failure), c.status);
        }
        if (c.outcome == FileExport::Outcome::cancelled)
        {
            // The user chose to cancel, so the status line has nothing to report.
            EXPECT_TRUE (FileExport::statusText (c.outcome, {}, outcomes[0].failure).isEmpty());
        }

        // Asked again starting at the forced name, so that the dialog warns about it.
        if (c.dialogs == 2)
        {
            EXPECT_EQ (choosers.launches[1].request.start, file ("held.wav"));
        }
        ::chmod (file ("locked").getFullPathName().toRawUTF8(), 0755);
        ::chmod (file ("held.wav").getFullPathName().toRawUTF8(), 0644);
    }
}

TEST_F (TakeExportTest, DialogsOfferTheTakesTempoAndTheGrooveName)
{
    SandboxHome home;
    const auto music = home.getHome().getChildFile ("Music");
    ASSERT_TRUE (music.createDirectory());
    struct Case { std::shared_ptr<quimber::RenderedTake> take; const char* name; };
    // One take lacks the bpm property and the next holds text that is no number. Both must fall
    // back to the current tempo.
    auto unset = takeWith (groove, renderedWav, 0.0);
    unset->controls.removeProperty ("bpm", nullptr);
    auto garbage = takeWith (groove, renderedWav, 0.0);
    garbage->controls.setProperty ("bpm", "nan", nullptr);
    // The take's own tempo wins over the current 100.0, because the file holds what was rendered
    // then. The name carries one decimal, so 127.96 is offered as 128.0.
    const Case cases[] = {
        { takeWith (groove, renderedWav, 128.0), "Ostrel_128.0bpm.wav" }, // the field shows 100.0
        { nullptr, "Ostrel_100.0bpm.wav" },
        { unset, "Ostrel_100.0bpm.wav" },
        { garbage, "Ostrel_100.0bpm.wav" },
        { takeWith (groove, renderedWav, 127.96), "Ostrel_128.0bpm.wav" },
    };
    for (const auto& c : cases)
    {
        choosers.launches.clear();
        // The exporter is destroyed at the end of each pass, before messages are delivered. Only
        // the request it made to the dialog matters here.
        auto exporter = startWavExport (choosers, current (c.take), record());
        ASSERT_EQ (choosers.launches.size(), 1u);
        const auto& launch = choosers.launches[0];
        EXPECT_TRUE (launch.save);
        EXPECT_EQ (launch.request.title, "Export rendered loop");
        EXPECT_EQ (launch.request.patterns, "*.wav");
        EXPECT_EQ (launch.request.start.getFullPathName(), music.getChildFile (c.name).getFullPathName());
    }

    choosers.launches.clear();
    auto exporter = startGrooveMidiExport (choosers, current (takeWith (groove, renderedWav, 120.0)), record());
    ASSERT_EQ (choosers.launches.size(), 1u);
    EXPECT_EQ (choosers.launches[0].request.title, "Export Groove MIDI");
    EXPECT_EQ (choosers.launches[0].request.patterns, "*.mid");
    EXPECT_EQ (choosers.launches[0].request.start, music.getChildFile ("Ostrel_groove.mid"));
    deliverPostedMessages(); // the WAV exports went with their loop; this one is cancelled
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].outcome, FileExport::Outcome::cancelled);
}

// A new account may have no Music folder: the same names are offered in Documents, else home,
// and taking the offered name writes the file.
TEST_F (TakeExportTest, DialogsStartInTheFirstExistingOfMusicDocumentsAndHome)
{
    SandboxHome home;
    const auto h = home.getHome();
    // folder is the place expected to be offered. Music wins whenever it exists, Documents comes
    // next, and the home folder is used when neither is there.
    struct Case { bool music, documents; juce::File folder; };
    const Case cases[] = {
        { true, true, h.getChildFile ("Music") },
        { false, true, h.getChildFile ("Documents") },
        { true, false, h.getChildFile ("Music") },
        { false, false, h },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder.getFullPathName());
        // The sandbox is shared by the cases, so folders made for an earlier one, and the files
        // exported into them, must go first.
        for (const char* name : { "Music", "Documents" })
            h.getChildFile (name).deleteRecursively();
        if (c.music)
        {
            ASSERT_TRUE (h.getChildFile ("Music").createDirectory());
        }
        if (c.documents)
        {
            ASSERT_TRUE (h.getChildFile ("Documents").createDirectory());
        }

        for (const bool midi : { false, true })
        {
            const auto offered = c.folder.getChildFile (midi ? "Ostrel_groove.mid" : "Ostrel_128.0bpm.wav");
            choosers.launches.clear();
            outcomes.clear();
            // The user accepts the suggestion unchanged. The name already has its extension and
            // the file is new, so one dialog must do.
            choosers.answers = { offered };
            const auto take = current (takeWith (groove, renderedWav, 128.0));
            auto exporter = midi ? startGrooveMidiExport (choosers, take, record()) : startWavExport (choosers, take, record());
            deliverPostedMessages();
            ASSERT_EQ (choosers.launches.size(), 1u);
            EXPECT_EQ (choosers.launches[0].request.start, offered);
            ASSERT_EQ (outcomes.size(), 1u);
            EXPECT_EQ (outcomes[0].outcome, FileExport::Outcome::written) << offered.getFullPathName();
            EXPECT_TRUE (offered.existsAsFile());
        }
    }
}

TEST_F (TakeExportTest, NothingToExportOpensNoDialog)
{
    const juce::MemoryBlock none;
    auto invalid = takeWith (groove, renderedWav, 120.0);
    // An arrangement without events counts as invalid, though the take still has its WAV.
    invalid->arrangement.events.clear();

    // Each call lacks one thing: the WAV bytes, the flag that a take was rendered, the take
    // itself, or a usable arrangement. A WAV export needs the first two, a groove export the last
    // two.
    EXPECT_EQ (startWavExport (choosers, { none, takeWith (groove, none, 120.0), nullptr, {}, true, 60, 120.0 }, record()), nullptr);
    EXPECT_EQ (startWavExport (choosers, { renderedWav, nullptr, nullptr, {}, false, 60, 120.0 }, record()), nullptr);
    EXPECT_EQ (startGrooveMidiExport (choosers, current (nullptr), record()), nullptr);
    EXPECT_EQ (startGrooveMidiExport (choosers, current (invalid), record()), nullptr);
    EXPECT_TRUE (choosers.launches.empty());
    // A refused export must not call back later either, so the null return is the only sign the
    // caller gets.
    deliverPostedMessages();
    EXPECT_TRUE (outcomes.empty());
}

TEST_F (TakeExportTest, MidiExportWritesTheGrooveOfTheLiveRenderElseOfTheTake)
{
    quimber::Arrangement live = groove;
    // One event fewer and a shifted start make the live groove differ from the take's, so the
    // files show which one was exported.
    live.events.pop_back();
    live.events[0].start += 480;
    juce::MemoryBlock fromTake, fromLive;
    // Key 36 goes into the expected files and into midiKey below. It differs from the 60 that
    // current() supplies, so the comparison also fails if the export ignores the key it was given.
    createGrooveMidiFile (groove, fromTake, 36);
    createGrooveMidiFile (live, fromLive, 36);
    ASSERT_NE (fromTake, fromLive);

    for (const bool withLive : { false, true })
    {
        outcomes.clear();
        // The answer "groove" becomes groove.mid. Left over from the first pass, that file would
        // make the export ask a second time, and no second answer is prepared.
        file ("groove.mid").deleteFile();
        choosers.answers = { file ("groove") };
        auto c = current (takeWith (groove, renderedWav, 120.0));
        c.midiKey = 36;
        if (withLive)
            c.liveArrangement = std::make_shared<const quimber::Arrangement> (live);
        auto exporter = startGrooveMidiExport (choosers, c, record());
        deliverPostedMessages();
        ASSERT_EQ (outcomes.size(), 1u);
        EXPECT_EQ (outcomes[0].file, file ("groove.mid"));
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (file ("groove.mid").loadFileAsData (onDisk));
        EXPECT_EQ (onDisk, withLive ? fromLive : fromTake);
    }
}

TEST_F (TakeExportTest, ClosingTheExportWhileItsDialogIsOpenReportsNothing)
{
    choosers.answers = { file ("out.wav") };
    // A WAV export does not need a take: the rendered bytes are enough, and the name falls back to
    // the current tempo.
    auto exporter = startWavExport (choosers, current (nullptr), record());
    // The answer is still waiting to be delivered. Dropping the export now must cancel both the
    // write and the report.
    exporter.reset();
    deliverPostedMessages();
    EXPECT_TRUE (outcomes.empty());
    EXPECT_FALSE (file ("out.wav").exists());

    // The owner may drop the export from its own callback.
    choosers.answers = { file ("out.wav") };
    // Declared before the export starts, because the callback refers to it and empties it.
    std::unique_ptr<FileExport> held;
    held = startWavExport (choosers, current (nullptr), [&] (FileExport::Outcome o, const juce::File& f, WriteFailure w) {
        // This destroys the export whose callback is running. The next line still uses the
        // captures and the reference f, so the export has to keep its callback and the file it
        // passes alive outside itself until the call returns.
        held.reset();
        outcomes.push_back ({ o, f, w });
    });
    deliverPostedMessages();
    EXPECT_EQ (held, nullptr);
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].outcome, FileExport::Outcome::written);
}

TEST_F (TakeExportTest, DragFilesByTable)
{
    // The file holds the same bytes as renderedWav, so whether it may be dragged depends on the
    // take in each case.
    const auto renderFile = file ("quimber_render_0123.wav");
    ASSERT_TRUE (renderFile.replaceWithData (renderedWav.getData(), renderedWav.getSize()));
    const juce::MemoryBlock none;
    quimber::Arrangement live = groove;
    live.events.pop_back();

    auto sameAudio = takeWith (groove, renderedWav, 120.0);
    auto editedAudio = takeWith (groove, wavLike ('B'), 120.0); // a live edit changed renderedWav since
    auto invalid = takeWith (groove, renderedWav, 120.0);
    invalid->arrangement.events.clear();

    juce::MemoryBlock grooveOfTake, grooveOfLive;
    // The cases below leave out the key and the tempo, so the expected files rest on CurrentTake
    // using key 60 when none is given.
    createGrooveMidiFile (groove, grooveOfTake, 60);
    createGrooveMidiFile (live, grooveOfLive, 60);

    // No file at all, the existing render file handed over as it is, or a new file in the
    // temporary folder.
    enum class Expect { noFile, theRenderFile, written };
    struct Case
    {
        const char* name;
        bool midi;
        CurrentTake take;
        Expect expect;
        const juce::MemoryBlock* content;
    };
    // For audio the render file is reused if it exists and the take's WAV equals renderedWav, or
    // there is no take to compare. 'A' against 'A' reuses it; 'B' against 'A' means an edit since,
    // so the current bytes are written anew. For MIDI the live groove goes before the take's, but
    // an invalid arrangement in the take yields no file even when a live one is present.
    const Case cases[] = {
        { "audio: the render file holds the take", false, { renderedWav, sameAudio, nullptr, renderFile, true }, Expect::theRenderFile, nullptr },
        { "audio: no take, usable render file", false, { renderedWav, nullptr, nullptr, renderFile, true }, Expect::theRenderFile, nullptr },
        { "audio: after a live edit", false, { renderedWav, editedAudio, nullptr, renderFile, true }, Expect::written, &renderedWav },
        { "audio: render file gone", false, { renderedWav, sameAudio, nullptr, file ("gone.wav"), true }, Expect::written, &renderedWav },
        { "audio: nothing delivered", false, { none, nullptr, nullptr, {}, false }, Expect::noFile, nullptr },
        { "midi: the take's groove", true, { renderedWav, sameAudio, nullptr, renderFile, true }, Expect::written, &grooveOfTake },
        { "midi: the live groove", true, { renderedWav, sameAudio, std::make_shared<const quimber::Arrangement> (live), renderFile, true },
          Expect::written, &grooveOfLive },
        { "midi: no take", true, { renderedWav, nullptr, nullptr, renderFile, true }, Expect::noFile, nullptr },
        { "midi: invalid arrangement", true, { renderedWav, invalid, std::make_shared<const quimber::Arrangement> (live), renderFile, true },
          Expect::noFile, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        registered.clear();
        // Removing the folder lets the reuse cases prove that nothing was written, and the others
        // that the folder is created on demand.
        temporaryFolder.deleteRecursively();
        const auto dragged = prepareDragFile (c.midi, c.take, temporaryFiles());
        switch (c.expect)
        {
            case Expect::noFile:
                EXPECT_EQ (dragged, juce::File());
                EXPECT_TRUE (registered.isEmpty());
                break;
            case Expect::theRenderFile:
                EXPECT_EQ (dragged, renderFile);
                // The render file is not a temporary of the drag, so it must not be registered as
                // one.
                EXPECT_TRUE (registered.isEmpty());
                EXPECT_TRUE (temporaryFolderFiles().isEmpty());
                break;
            case Expect::written:
            {
                EXPECT_EQ (dragged.getParentDirectory(), temporaryFolder);
                const auto name = dragged.getFileNameWithoutExtension();
                EXPECT_TRUE (name.startsWith ("Ostrel_"));
                // "Ostrel_" has 7 characters; 32 hexadecimal digits follow, which keep the names
                // of separate drags apart.
                EXPECT_EQ (name.length(), 7 + 32);
                EXPECT_TRUE (name.substring (7).containsOnly ("0123456789abcdef"));
                EXPECT_EQ (dragged.getFileExtension(), c.midi ? ".mid" : ".wav");
                EXPECT_EQ (registered, juce::Array<juce::File> { dragged });
                juce::MemoryBlock onDisk;
                EXPECT_TRUE (dragged.loadFileAsData (onDisk));
                EXPECT_EQ (onDisk, *c.content);
                break;
            }
        }
    }

    // Each drag writes a new file.
    const CurrentTake edited { renderedWav, editedAudio, nullptr, renderFile, true };
    EXPECT_NE (prepareDragFile (false, edited, temporaryFiles()), prepareDragFile (false, edited, temporaryFiles()));

    // A temporary folder that cannot be made, or a write that fails: no file, nothing registered.
    registered.clear();
    ASSERT_TRUE (file ("tmp").deleteRecursively());
    ASSERT_TRUE (file ("tmp").replaceWithText ("a file where the folder belongs"));
    // The take's groove is valid, so the blocked folder is the only thing that can stop this drag.
    EXPECT_EQ (prepareDragFile (true, edited, temporaryFiles()), juce::File());
    ASSERT_TRUE (file ("tmp").deleteFile());
    auto failing = temporaryFiles();
    // Three of the 100 bytes are written and the failure is reported.
    failing.openStream = [] (const juce::File& f) { return std::make_unique<ShortWriteStream> (f, 3, false); };
    EXPECT_EQ (prepareDragFile (false, edited, failing), juce::File());
    // Checked for both failures together. A file that could not be completed must not stay
    // registered, and the partial one must not stay in the folder.
    EXPECT_TRUE (registered.isEmpty());
    EXPECT_TRUE (temporaryFolderFiles().isEmpty());
}

TEST_F (TakeExportTest, HandlesFollowTheTake)
{
    const auto renderFile = file ("quimber_render_0123.wav");
    ASSERT_TRUE (renderFile.replaceWithData (renderedWav.getData(), renderedWav.getSize()));
    quimber::FileDragHandle audio, midi;
    auto invalid = takeWith (groove, renderedWav, 120.0);
    invalid->arrangement.events.clear();

    // A take with its arrangement: both handles armed; each update writes a new groove file.
    EXPECT_FALSE (updateDragHandles (current (takeWith (groove, renderedWav, 120.0), renderFile), temporaryFiles(), audio, midi));
    EXPECT_EQ (audio.file, renderFile);
    EXPECT_TRUE (audio.isEnabled());
    EXPECT_TRUE (midi.isEnabled());
    EXPECT_TRUE (midi.file.getFileName().startsWith ("Ostrel_groove_"));
    EXPECT_EQ (midi.file.getParentDirectory(), temporaryFolder);
    // Only the groove file is listed. The audio handle points at the render file, which this
    // update did not create.
    EXPECT_EQ (registered, juce::Array<juce::File> { midi.file });
    const auto first = midi.file;
    updateDragHandles (current (takeWith (groove, renderedWav, 120.0), renderFile), temporaryFiles(), audio, midi);
    EXPECT_NE (midi.file, first);
    EXPECT_TRUE (midi.file.existsAsFile());

    // audioOnly is the expected return value: true when there is audio to drag but no groove to go
    // with it. It is false both for a complete take and when nothing was delivered.
    struct Case
    {
        const char* name;
        CurrentTake take;
        bool audioOnly, audioEnabled;
    };
    const juce::MemoryBlock none;
    const Case cases[] = {
        { "nothing delivered", { none, nullptr, nullptr, renderFile, false }, false, false },
        { "an old take without arrangement", { renderedWav, invalid, nullptr, renderFile, true }, true, true },
        { "render file missing", { renderedWav, nullptr, nullptr, file ("gone.wav"), true }, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        registered.clear();
        EXPECT_EQ (updateDragHandles (c.take, temporaryFiles(), audio, midi), c.audioOnly);
        EXPECT_EQ (audio.isEnabled(), c.audioEnabled);
        // The path and the enabled state are separate: with gone.wav the handle keeps the path but
        // is disabled, because the file does not exist. Without a take even the path is cleared,
        // although renderFile is there.
        EXPECT_EQ (audio.file, c.take.hasRenderedTake ? c.take.lastRenderFile : juce::File());
        // The handles are reused from the updates above, where the MIDI one was armed. An update
        // must therefore clear the old groove file and not merely skip setting a new one.
        EXPECT_FALSE (midi.isEnabled());
        EXPECT_EQ (midi.file, juce::File());
        EXPECT_TRUE (registered.isEmpty());
    }

    // The groove file cannot be written: the MIDI handle stays disabled.
    ASSERT_TRUE (temporaryFolder.deleteRecursively());
    // A plain file at the folder's own path keeps it from being created, so the groove has nowhere
    // to go.
    ASSERT_TRUE (temporaryFolder.replaceWithText ("not a folder"));
    updateDragHandles (current (takeWith (groove, renderedWav, 120.0), renderFile), temporaryFiles(), audio, midi);
    EXPECT_FALSE (midi.isEnabled());
    EXPECT_EQ (midi.file, juce::File());
}

TEST (TransportSnapshot, PutsBackWhatAHandOffChanged)
{
    QuimberAudioProcessor processor;
    struct Case { bool dawMode, midiEnabled, previewPlaying; };
    // In the third case the processor is already in DAW mode with the other two off, so the
    // hand-off changes nothing. Restoring must then leave DAW mode on and not simply switch it
    // off.
    for (const auto& c : { Case { false, true, false }, Case { false, false, true }, Case { true, false, false } })
    {
        processor.setDawMode (c.dawMode);
        processor.setMidiEnabled (c.midiEnabled);
        processor.setPreviewPlaying (c.previewPlaying);

        // Must come before the hand-off, which overwrites the three settings it records.
        const auto before = TransportSnapshot::capture (processor);
        ASSERT_TRUE (processor.handOffToDaw());
        EXPECT_TRUE (processor.isDawMode());
        // The hand-off switches off both MIDI and the preview, whichever of them was on.
        EXPECT_FALSE (processor.isMidiEnabled() || processor.isPreviewPlaying());

        before.restore (processor);
        EXPECT_EQ (processor.isDawMode(), c.dawMode);
        EXPECT_EQ (processor.isMidiEnabled(), c.midiEnabled);
        EXPECT_EQ (processor.isPreviewPlaying(), c.previewPlaying);
    }
}
