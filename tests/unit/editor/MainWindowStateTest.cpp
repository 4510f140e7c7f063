/*
 * Checks that the main window's state survives being saved into a document and read back, and what
 * is shown or kept when a source file is missing, altered or returned. A test typically builds a
 * session in one Instance, takes either the window's document or the whole host chunk from it, and
 * feeds that to a fresh Instance for comparison. By way of the chunk, the document reaches the
 * window on a timer callback, so the checks have to follow a tick; loadFullState applies it
 * directly. Instances in a test share the source files on disk, so changes to their bytes, times
 * and places depend on the order of the steps.
 */
#include "editor/QuimberAudioProcessorEditor.h"
#include "editor/main/SourcePanel.h"
#include "editor/main/UiStateRules.h"
#include "engine/records/CheckedXml.h"
#include "engine/records/StoredBlocks.h"
#include "engine/records/UiDocumentNames.h"
#include "engine/records/UiDocumentValues.h"
#include "tests/unit/common/MessagePump.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/ScratchFolder.h"
#include "tests/unit/editor/MainWindowStateTestAccess.h"

using namespace statetest;

namespace
{
// An instance whose window loaded both sources, with every part of the document set away from
// its default: knobs, style, tempo, phrase presets, ranges, a gain, snap, scale, MIDI key, flags,
// a slice edit, a full history, all four variations and a selection in the take view.
void setUpEverything (Instance& in, const Sources& sources)
{
    // The ASSERT macros return from the function they stand in, so a helper that uses them has to
    // return void. One that fails ends this helper, not the test that called it.
    auto& w = in.window;
    auto& a = in.access;
    ASSERT_TRUE (w.loadSourceFile (sources.a, 0));
    ASSERT_TRUE (w.loadSourceFile (sources.b, 1));

    // The style is chosen by a zero-based index, while the box's item ids start at 1: index 58 is
    // read back in the tests below as selected id 59.
    a.selectStyle (58);
    a.hostSyncEnabled() = false;
    // 97.5 has an exact binary form, so the tests can compare it with plain equality after it has
    // been through text, and the tempo field reads exactly "97.5".
    a.bpm() = 97.5f;
    a.knob ("groove").setValue (41.0, juce::sendNotificationSync);
    a.knob ("spread").setValue (17.0, juce::sendNotificationSync);
    a.knob ("fills").setValue (23.0, juce::sendNotificationSync);
    a.knob ("swing").setValue (42.0, juce::sendNotificationSync);
    a.knob ("timingMin").setValue (-2.4, juce::sendNotificationSync);
    a.knob ("timingMax").setValue (3.2, juce::sendNotificationSync);
    a.knob ("silence").setValue (6.0, juce::sendNotificationSync);
    a.knob ("varietyA").setValue (5.0, juce::sendNotificationSync);
    a.knob ("varietyB").setValue (2.0, juce::sendNotificationSync);
    a.eventCurves().phraseBars = 3;
    a.eventCurves().curveMode[1] = 2;
    a.eventCurves().curveAmount[1] = 0.65f;
    a.changeRange (0, 0.125, 0.875);
    a.normalize (1);
    a.view (1).setSnapMode (4);
    a.uiScale() = 1.25f;
    a.midiKey() = 48;
    a.autoRemix() = true;

    const auto& slices = a.engine().getSlices (0);
    ASSERT_GE (slices.size(), 2u);
    // The new slice falls between the starts of the first two: with starts at 0 and 12000 it would
    // go to 6007. Two slices must exist for that, hence the check before it. The position is
    // worked out before the call, while the reference into the engine's list still shows the old
    // slices.
    w.sliceAdded ((slices[0].start + slices[1].start) / 2 + 7, 0);

    // One take more than the history holds. Thirteen clicks leave twelve entries, so the session
    // is saved with a history that has already dropped a take. The status text is printed on
    // failure because it may say why a take was not made.
    for (int i = 0; i < 13; ++i)
        a.clickCreate();
    ASSERT_EQ ((int) a.panel().history.size(), 12) << a.status();

    // V1-V4 from four different takes of the history, then back to the newest.
    for (int slot = 0; slot < 4; ++slot)
    {
        // Each round steps one take further back before storing, so with the newest at index 11
        // the slots get takes 10, 9, 8 and 7. A click on an empty card stores the current take in
        // it; on a filled card it recalls that take instead, so the slots have to be empty here.
        a.panel().stepHistory (-1);
        a.panel().cardClicked (slot);
        ASSERT_NE (a.panel().slots[(size_t) slot], nullptr);
    }
    // Undoes the four single steps in one go, which makes the newest take the current one again,
    // and so the one that is saved as current.
    a.panel().stepHistory (4);
    // Set only after the takes are made. With this toggle off a new take gets a new seed, which
    // the test of the closed window relies on when it switches it off again.
    a.panel().keepChoicesToggle.setToggleState (true, juce::dontSendNotification);

    const auto take = a.panel().currentTake();
    ASSERT_NE (take, nullptr);
    // Picks up to three events whose ids need more than 32 bits. An id cut to 32 bits anywhere
    // between the view, the text of the document and the restored view would no longer match.
    std::set<std::int64_t> chosen;
    for (const auto& e : take->arrangement.events)
        if (chosen.size() < 3 && e.id > 0xffffffffLL)
            chosen.insert (e.id);
    a.view (2).setSelectedEvents (chosen);
    ASSERT_EQ (a.view (2).getSelectedEventIds().size(), chosen.size());
}

// The document with the one value that names this instance's own render file taken out.
juce::String withoutRenderFile (const juce::MemoryBlock& document, const juce::File& renderFile)
{
    // The leading space goes with the attribute, so the text left over has the same spacing as a
    // document that never had it. The search is for the plain path, so it finds the value only if
    // the path holds no character that XML writes as an entity, such as an ampersand.
    return textOf (document).replace (" lastRemixPath=\"" + renderFile.getFullPathName() + "\"", "");
}

// The same size and other bytes (the last sample of the file changed), with the given time.
void rewriteWithOtherBytes (const juce::File& file, juce::Time time)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 0u);
    // Flips one bit, so the size stays and the content differs. Flipping is its own inverse: 0x00
    // becomes 0x10 and a second call makes it 0x00 again, so calling this twice on the same file
    // brings the first bytes back.
    bytes[bytes.getSize() - 1] = (char) (bytes[bytes.getSize() - 1] ^ 0x10);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    // Set after the write, because writing the file gives it the current time.
    ASSERT_TRUE (file.setLastModificationTime (time));
}

// Cuts the first occurrence of each named attribute out of the raw text and passes over names that
// are not there. The rest of the document stays byte for byte as it was, which parsing and writing
// it again would not promise.
juce::String withoutAttributes (const juce::String& text, std::initializer_list<const char*> names)
{
    auto result = text;
    for (const auto* name : names)
    {
        // The space in front and the equals sign and quote behind make this match a whole
        // attribute name, not the tail of a longer one. For "sampleAHash", 11 characters long, the
        // value begins at start + 14: one space, the name, then the equals sign and the quote. The
        // search for the closing quote starts there, and the cut runs from the space up to and
        // including that quote.
        const int start = result.indexOf (" " + juce::String (name) + "=\"");
        if (start >= 0)
            result = result.replaceSection (start, result.indexOfChar (start + (int) std::strlen (name) + 3, '"') + 1 - start, {});
    }
    return result;
}

// A new instance restored from another's host chunk, its window opened on it.
void restoreInto (Instance& target, const juce::MemoryBlock& chunk)
{
    // The processor gets the chunk first and the window picks the document out of it on the tick.
    // Without the tick the window would still show what it had before.
    target.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    target.window.timerCallback(); // takes the restored document
}
} // namespace

// Compares documents as bytes instead of value by value, so a part that is lost, reordered or
// formatted differently on the second save shows up even if no other test looks at it.
TEST (MainWindowState, SaveRestoreSaveGivesTheSameBytes)
{
    // Declared first, so it is constructed before the sources and instances and destroyed after
    // them. Keep that order in each test.
    SandboxHome home;
    Sources sources;
    Instance first;
    setUpEverything (first, sources);
    const auto saved = first.save();

    // Two saves without a change in between are identical.
    EXPECT_EQ (first.save(), saved);

    Instance second;
    restoreInto (second, first.chunk());
    const auto again = second.save();
    ASSERT_FALSE (again.isEmpty());

    // Every instance writes its render to a file of its own; the rest of the document is the same,
    // byte for byte.
    EXPECT_NE (second.access.lastRenderFile(), first.access.lastRenderFile());
    EXPECT_TRUE (second.access.lastRenderFile().existsAsFile());
    // Each document has its own instance's path removed. Taking the same path out of both would
    // leave the other one in place, and the texts would differ by that value alone.
    EXPECT_EQ (withoutRenderFile (again, second.access.lastRenderFile()), withoutRenderFile (saved, first.access.lastRenderFile()));

    // And once more from the restored instance.
    Instance third;
    // Restores from the second instance's chunk, not the first's, so a value that drifts a little
    // with each round trip is caught too.
    restoreInto (third, second.chunk());
    EXPECT_EQ (withoutRenderFile (third.save(), third.access.lastRenderFile()), withoutRenderFile (again, second.access.lastRenderFile()));
}

// Where the byte comparison covers the document, this one covers what the restored window does
// with it: views, knobs, toggles, takes and the processor's playback. The first instance stays
// alive so that its values can be read next to the restored ones.
TEST (MainWindowState, AWindowOnARestoredInstanceShowsWhatTheFirstShowed)
{
    SandboxHome home;
    Sources sources;
    Instance first;
    setUpEverything (first, sources);
    Instance second;
    restoreInto (second, first.chunk());

    auto& a = first.access;
    auto& b = second.access;
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (b.sourceFile (i), a.sourceFile (i));
        EXPECT_EQ (b.view (i).getRange(), a.view (i).getRange()) << i;
        EXPECT_EQ (b.view (i).getSliceMarkers(), a.view (i).getSliceMarkers()) << i;
        EXPECT_EQ (b.view (i).getSnapMode(), a.view (i).getSnapMode()) << i;
        EXPECT_EQ (b.selection (i).gain, a.selection (i).gain) << i;
        EXPECT_EQ (b.normalized (i), a.normalized (i)) << i;
        EXPECT_EQ (b.normalizeButton (i).getButtonText(), a.normalizeButton (i).getButtonText()) << i;
    }
    // Fixed values next to the comparisons: if the setup had no effect, both windows would agree
    // on the defaults and the loop above would still pass.
    EXPECT_TRUE (b.normalized (1));
    EXPECT_EQ (b.selection (0).rangeStart, 0.125);

    // The setup leaves "sensitivity" alone, so for that knob this compares a value nobody moved;
    // the other names were given values in the setup.
    for (const auto* name : { "groove", "spread", "fills", "swing", "timingMin", "timingMax", "silence", "sensitivity", "varietyA", "varietyB" })
        EXPECT_EQ (b.knob (name).getValue(), a.knob (name).getValue()) << name;
    EXPECT_EQ (b.styleBox().getSelectedId(), 59);
    EXPECT_EQ (b.styleBox().getText(), "UK Garage");
    EXPECT_EQ (b.tempoEditor().getText(), "97.5");
    EXPECT_EQ (b.eventCurves().phraseBars, 3);
    EXPECT_EQ (b.eventCurves().curveAmount[1], 0.65f);
    EXPECT_EQ (b.uiScale(), 1.25f);
    EXPECT_EQ (b.midiKey(), 48);
    // Toggle 0 shows Host Sync, which the setup turned off, and toggle 2 shows Auto Remix, which
    // it turned on. One of each kind tells a restored state from one where both simply have the
    // same value.
    EXPECT_FALSE (b.toggle (0).getToggleState());
    EXPECT_TRUE (b.toggle (2).getToggleState());

    // Takes: the current one (the history keeps only it) and V1-V4, with the same audio and events.
    const auto take = a.panel().currentTake();
    const auto restored = b.panel().currentTake();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->takeId, take->takeId);
    // The first instance holds twelve takes in its history and the restored one a single take.
    // Stepping back through the history therefore has nowhere to go after a restore; the older
    // takes that survive are those in the four slots.
    EXPECT_EQ (b.panel().history.size(), 1u);
    for (int slot = 0; slot < 4; ++slot)
    {
        ASSERT_NE (b.panel().slots[(size_t) slot], nullptr) << slot;
        EXPECT_EQ (b.panel().slots[(size_t) slot]->takeId, a.panel().slots[(size_t) slot]->takeId) << slot;
        EXPECT_EQ (b.panel().slots[(size_t) slot]->wav, a.panel().slots[(size_t) slot]->wav) << slot;
    }
    EXPECT_TRUE (b.panel().keepChoicesToggle.getToggleState());
    EXPECT_EQ (b.panel().seed, a.panel().seed);
    EXPECT_EQ (b.renderedWav(), take->wav);
    EXPECT_TRUE (b.hasRenderedTake());
    EXPECT_EQ (b.view (2).getTotalSamples(), take->arrangement.frames);
    EXPECT_EQ (b.view (2).getEvents().size(), take->arrangement.events.size());
    EXPECT_EQ (b.view (2).getSelectedEventIds(), a.view (2).getSelectedEventIds());
    // This text is what the current controls are held against to decide whether the settings have
    // changed. It has to be that of the restored take, or the tick on the next line would report a
    // change nobody made.
    EXPECT_EQ (b.lastRenderedControlsXml(), restored->controls.toXmlString());
    second.window.timerCallback();
    EXPECT_NE (b.panel().detailsLabel.getText(), "Settings changed - generate to update the result")
        << "the restored controls read as those of the restored take";

    // The processor kept playing the restored render; the window did not install it again.
    EXPECT_EQ (second.processor.getRenderWav(), take->wav);
    EXPECT_FALSE (second.processor.isPreviewPlaying());

    // The restored host parameters are no moves: Auto Remix leaves the restored take alone.
    double now = 1.0e6;
    // The lambda holds a reference to now, so raising the variable in the loop moves the window's
    // clock without any real waiting. The twenty ticks see times from 1,000,000 to 1,000,950. Auto
    // Remix is on in this session, so a restored value mistaken for a move by the user would have
    // a chance to replace the take.
    b.setClock ([&now] { return now; });
    for (int i = 0; i < 20; ++i, now += 50.0)
        second.window.timerCallback();
    EXPECT_EQ (b.panel().currentTake()->takeId, take->takeId);
    EXPECT_FALSE (second.processor.isPreviewPlaying());
}

// Runs one saved document against a table of changes to the files or the text. Two questions are
// answered separately for each case: whether takes, slices, ranges and phrase presets may be
// recalled, and whether Source B itself can be loaded. A missing B does not by itself refuse the
// recall, while a Source A with other bytes does.
TEST (MainWindowState, RecallIsRefusedWhenTheSourcesChanged)
{
    SandboxHome home;
    Sources sources;
    juce::MemoryBlock saved;
    std::shared_ptr<quimber::RenderedTake> take;
    std::vector<std::int64_t> markersA;
    {
        // The block ends the first instance before any file is changed. The take outlives it
        // through the shared pointer and the markers through a copy.
        Instance first;
        setUpEverything (first, sources);
        saved = first.save();
        take = first.access.panel().currentTake();
        markersA = first.access.view (0).getSliceMarkers();
    }
    const auto text = textOf (saved);
    // Both entries are built from the files on disk, so they have to be taken now, before a case
    // moves a file or gives it a new time. The check below confirms that the document holds
    // exactly these two, A's before B's.
    const auto keyA = quimber::uidoc::sourceKeyEntry (sources.a);
    const auto keyB = quimber::uidoc::sourceKeyEntry (sources.b);
    const auto storedKey = keyA + keyB;
    ASSERT_TRUE (text.contains ("sourceKey=\"" + storedKey + "\""));
    ASSERT_TRUE (text.contains ("sampleAHash=\"") && text.contains ("sampleBHash=\""));
    // The time and bytes to which Source A is put back at the start of each case.
    const auto savedTimeOfA = sources.a.getLastModificationTime();
    juce::MemoryBlock bytesOfA;
    ASSERT_TRUE (sources.a.loadFileAsData (bytesOfA));
    const auto pathB = sources.b.getFullPathName();
    const auto infoB = sourcepanel::infoText ("b", sources.b.getSize());
    // The move stays within the folder and changes neither the bytes nor the modification time, so
    // once B is moved back its entry in the stored key matches again.
    const auto moveBAway = [&] { return sources.b.moveFileTo (sources.b.withFileExtension ("moved")); };
    const auto touchA = [&] { sources.a.setLastModificationTime (savedTimeOfA + juce::RelativeTime::hours (1)); };
    const auto otherBytesInA = [&] { rewriteWithOtherBytes (sources.a, savedTimeOfA + juce::RelativeTime::hours (1)); };

    struct Case
    {
        const char* what;
        // A function and not a finished text, because it also alters the files. It must run only
        // when its case is reached, after the files have been put back; building the texts up
        // front would apply the changes of all cases at once.
        std::function<juce::String()> change; // the document to restore
        bool recall;
        bool sourceB;
        // The loop also derives from this text whether B keeps its place: a text that begins with
        // "Source B" means the path is remembered although nothing was loaded.
        juce::String labelB; // Source B's line in its panel
    };
    const Case cases[] = {
        { "unchanged", [&] { return text; }, true, true, infoB },
        { "no source key at all counts as matching", [&] { return text.replace ("sourceKey=\"" + storedKey + "\"", ""); }, true, true, infoB },
        { "Source A touched since the save: the same bytes count as unchanged", [&]
          {
              // The new time makes A's entry in the stored key differ, but the stored content hash
              // still fits the bytes, and that is enough to recall.
              touchA();
              return text;
          }, true, true, infoB },
        { "Source A touched, a document without content hashes", [&]
          {
              // Without the hashes the key is all there is to go by, and it no longer fits the new
              // time. The same touch that was harmless in the previous case now refuses the
              // recall.
              touchA();
              return withoutAttributes (text, { "sampleAHash", "sampleBHash" });
          }, false, true, infoB },
        { "Source A with other bytes of the same size", [&]
          {
              otherBytesInA();
              return text;
          }, false, true, infoB },
        { "Source B away keeps its place and counts as matching", [&]
          {
              moveBAway();
              return text;
          }, true, false, "Source B missing: " + pathB },
        { "Source B damaged keeps its place too", [&]
          {
              moveBAway();
              // B's place is empty after the move, so this makes a new file there that exists but
              // cannot be decoded, which gives a different message from a missing one.
              sources.b.replaceWithText ("not audio");
              return text;
          }, true, false, "Source B could not be loaded: " + pathB + ". The file is not in an audio format that can be decoded." },
        { "Source B a link names why it was refused", [&]
          {
              moveBAway();
              // The moved file is the target and B's old path becomes the link. The audio can
              // still be reached through it, yet the file is refused for being a link and not a
              // regular file.
              sources.b.withFileExtension ("moved").createSymbolicLink (sources.b, true);
              return text;
          }, true, false, "Source B could not be loaded: " + pathB + ". Not an existing regular file." },
        { "Source B away and Source A touched: B keeps its place, A counts as unchanged", [&]
          {
              moveBAway();
              touchA();
              return text;
          }, true, false, "Source B missing: " + pathB },
        { "Source B away and Source A with other bytes: B keeps its place, recall is refused for A", [&]
          {
              moveBAway();
              otherBytesInA();
              return text;
          }, false, false, "Source B missing: " + pathB },
        { "a Source B path that can never load", [&]
          {
              // Only the path is replaced; the key still holds the entry of the full path. The
              // bare name cannot be loaded and is not kept as a missing source either, so the two
              // disagree and the recall is refused.
              return text.replace ("sampleBPath=\"" + pathB + "\"", "sampleBPath=\"b.wav\"");
          }, false, false, {} },
        { "no Source B stored and A as saved", [&]
          {
              // Path and key are changed together: the entry for B becomes one with an empty path
              // and zeros. Both then say that there is no B, which fits the empty slot, so the
              // takes can be recalled.
              return text.replace ("sampleBPath=\"" + pathB + "\"", "sampleBPath=\"\"")
                  .replace (storedKey, keyA + "|0|0;");
          }, true, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts from the files as they were saved.
        if (sources.b.withFileExtension ("moved").existsAsFile())
            sources.b.withFileExtension ("moved").moveFileTo (sources.b);
        // Bytes first, then the time, since writing the file would overwrite a time set earlier.
        // Before this, moving B back replaced whatever a case had left in its place, such as the
        // text file or the link.
        ASSERT_TRUE (sources.a.replaceWithData (bytesOfA.getData(), bytesOfA.getSize()));
        sources.a.setLastModificationTime (savedTimeOfA);
        Instance fresh;
        // Calling change alters the files as well as giving the text, so it has to come before the
        // load.
        const auto document = blockOf (c.change());
        fresh.window.loadFullState (document.getData(), (int) document.getSize());
        auto& b = fresh.access;

        // Source A is loaded in each case, even where its bytes have changed: a refused recall
        // drops what was made from the old audio, not the file now at that path.
        EXPECT_EQ (b.sourceFile (0), sources.a);
        EXPECT_EQ (b.sourceFile (1), c.sourceB ? sources.b : juce::File());
        EXPECT_EQ (b.engine().getSources().getBuffer (1) != nullptr, c.sourceB);
        // A kept source names its file in full in its empty view; the header has the short form.
        const bool kept = c.labelB.startsWith ("Source B");
        EXPECT_EQ (b.view (1).getEmptyNote(), kept ? c.labelB : juce::String());
        EXPECT_EQ (b.sourceInfo (1), ! kept ? c.labelB : c.labelB.contains (" missing: ") ? "File missing" : "File could not be loaded");
        if (kept)
        {
            // Its place in the document: written back as it was restored.
            const auto again = textOf (fresh.save());
            EXPECT_TRUE (again.contains ("sampleBPath=\"" + pathB + "\""));
            // The closing quote belongs to the search: B's entry has to come last in the key, as
            // it did in the saved document, with nothing written after it.
            EXPECT_TRUE (again.contains (keyB + "\""));
        }

        // Controls, style and tempo come back either way.
        EXPECT_EQ (b.knob ("groove").getValue(), 41.0);
        EXPECT_EQ (b.styleBox().getSelectedId(), 59);
        EXPECT_EQ (b.bpm(), 97.5f);
        EXPECT_TRUE (b.hasRenderedTake()) << "the bare render is shown";
        // The rendered audio is stored apart from the takes, so it can still be shown when no take
        // may be recalled.
        EXPECT_EQ (b.renderedWav(), take->wav);

        if (c.recall)
        {
            EXPECT_NE (b.panel().currentTake(), nullptr);
            EXPECT_NE (b.panel().slots[0], nullptr);
            EXPECT_EQ (b.view (0).getSliceMarkers(), markersA) << "the slice edits";
            EXPECT_EQ (b.eventCurves().phraseBars, 3);
            EXPECT_EQ (b.selection (0).rangeStart, 0.125);
            EXPECT_NE (b.status(), quimber::uistate::recallRefusedStatus);
            if (kept)
            {
                EXPECT_EQ (b.status(), c.labelB) << "the status line names it too";
            }
        }
        else
        {
            EXPECT_EQ (b.panel().currentTake(), nullptr);
            for (const auto& slot : b.panel().slots)
                EXPECT_EQ (slot, nullptr);
            EXPECT_EQ (b.eventCurves().phraseBars, 1) << "phrase presets reset";
            EXPECT_TRUE (b.selection (0).isWholeSource()) << "ranges reset";
            EXPECT_FALSE (b.normalized (1));
            EXPECT_EQ (b.knob ("sensitivity").getValue(), 50.0);
            EXPECT_EQ (b.status(), quimber::uistate::recallRefusedStatus);
        }
    }
}

// The documents are, in order, no XML, XML with another root, the right root but cut off before it
// is closed, and a complete one with a processing instruction and loose text inside. Each must be
// refused as a whole, before a single value is applied.
TEST (MainWindowState, DocumentsThatAreNotOursChangeNothing)
{
    SandboxHome home;
    Sources sources;
    Instance in;
    ASSERT_TRUE (in.window.loadSourceFile (sources.a, 0));
    in.access.knob ("groove").setValue (61.0, juce::sendNotificationSync);
    // Taken after a source is loaded and a knob moved, so that a reset to defaults would change
    // the document just as a wrongly accepted value would.
    const auto before = in.save();

    for (const juce::String text : { "not xml <<<", "<OtherState uiScale=\"1.5\"/>", "<QuimberFullState midiKey=\"12\"",
                                     "<?xml version=\"1.0\"?><QuimberFullState><a><?pi x?>text</a></QuimberFullState>" })
    {
        const auto block = blockOf (text);
        in.window.loadFullState (block.getData(), (int) block.getSize());
        EXPECT_EQ (in.save(), before) << text;
    }
    // No data at all: a null pointer together with size zero has to be accepted as a call and
    // change nothing.
    in.window.loadFullState (nullptr, 0);
    EXPECT_EQ (in.save(), before);
}

// Each value in the document is odd in its own way, and one unusable value must not stop the
// others from being read. No source is loaded, so what is checked here depends on the document
// alone.
TEST (MainWindowState, OlderAndDamagedValuesAreReadAsTheirRules)
{
    SandboxHome home;
    Instance in;
    const auto document = blockOf ("<QuimberFullState midiKey=\"200\" sourceSnap0=\"9\" sourceSnap1=\"5\" currentBPM=\"250\""
                                   " selectedPattern=\"12\" fillsValue=\"0.25\" grooveValue=\"abc\" timingMaxValue=\"4.6\""
                                   " transientSensitivityValue=\"0.7\" selectedEvents=\"3 x 7\"/>");
    in.window.loadFullState (document.getData(), (int) document.getSize());
    auto& a = in.access;
    // Numbers out of range are not handled alike. The key 200 and the tempo 250 are brought to the
    // nearest limit, 127 and 200, while the snap mode 9 becomes mode 2 and not the highest one.
    // The snap mode 5 is valid and stays.
    EXPECT_EQ (a.midiKey(), 127);
    EXPECT_EQ (a.view (0).getSnapMode(), 2);
    EXPECT_EQ (a.view (1).getSnapMode(), 5);
    EXPECT_EQ (a.bpm(), 200.0f);
    EXPECT_EQ (a.styleBox().getSelectedId(), 13);
    // The stored value is a fraction and the knob shows percent, so 0.25 becomes 25 and the
    // sensitivity of 0.7 becomes 70. The timing value is not scaled: 4.6 stays 4.6.
    EXPECT_EQ (a.knob ("fills").getValue(), 25.0);
    EXPECT_EQ (a.knob ("groove").getValue(), 35.0) << "an unreadable value leaves the knob";
    // 4.6 has no exact binary form and may pass through float on its way to the knob, so this one
    // is compared with a tolerance.
    EXPECT_NEAR (a.knob ("timingMax").getValue(), 4.6, 1e-9);
    EXPECT_EQ (a.knob ("sensitivity").getValue(), 70.0);
    EXPECT_EQ (a.knob ("swing").getValue(), 0.0);
    EXPECT_EQ (a.engine().getPatternIndex(), 12);
    // The engine receives the fraction, not the percentage on the knob, so both sides of the
    // conversion are checked.
    EXPECT_EQ (a.engine().getSettings().fills, 0.25f);
    EXPECT_TRUE (a.view (2).getSelectedEventIds().empty()) << "no take has these ids";
    EXPECT_FALSE (a.hasRenderedTake());
}

// Uses a real editor in place of the Instance helper, because it is the editor around the window
// that has to change its size.
TEST (MainWindowState, TheScaleResizesTheEditorOnceTheWindowAppliesIt)
{
    SandboxHome home;
    QuimberAudioProcessor processor;
    // Builds by hand the smallest chunk that carries a window document: the document is encoded as
    // text and stored as one property of the processor's state.
    juce::ValueTree state ("QuimberState");
    const auto document = blockOf ("<QuimberFullState uiScale=\"2.0\"/>");
    state.setProperty ("mainComponentState", quimber::encodeMemoryBlock (document), nullptr);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), chunk);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    FullMainComponent* main = nullptr;
    // The window is a child of the editor and is found by its type, so the test does not depend on
    // how many children there are or on their order.
    for (auto* c : editor->getChildren())
        if (auto* m = dynamic_cast<FullMainComponent*> (c))
            main = m;
    ASSERT_NE (main, nullptr);
    main->timerCallback();
    EXPECT_EQ (editor->getWidth(), 1080) << "resized later, from the message loop";
    // The resize is posted to the message loop, so it happens only while messages are pumped. The
    // wait ends as soon as the width has changed, or gives up at the limit and leaves the next
    // check to fail.
    quimber::test::pumpUntil ([&] { return editor->getWidth() != 1080; }, 2000);
    // 1620 is 1080 times 1.5 although the document asks for 2.0, so the stored scale is limited
    // before it is used.
    EXPECT_EQ (editor->getWidth(), 1620);
    EXPECT_EQ (editor->getHeight(), 1305);

    // A window that is gone by then is left alone.
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The tick may post another resize, and the editor is deleted before any message is handled.
    // Pumping afterwards gives a late message the chance to run, and it must not touch the deleted
    // window. The pointer main is dangling from here on.
    main->timerCallback();
    editor.reset();
    quimber::test::pumpMessages (50);
}

// The processor may shorten a document that is too large to save. What it leaves has to be a
// document the window can still read and recall from, with the least important parts gone first.
TEST (MainWindowState, TheProcessorsTrimmingKeepsAWindowDocumentRestorable)
{
    SandboxHome home;
    Sources sources;
    Instance first;
    setUpEverything (first, sources);
    const auto saved = first.save();

    // Too large by a little: the copy of the render and V4 go, in the processor's order.
    const auto v4 = quimber::RenderedTake::toValueTree (*first.access.panel().slots[3]).toXmlString().getNumBytesAsUTF8();
    const auto renderText = quimber::encodeMemoryBlock (first.access.renderedWav()).getNumBytesAsUTF8();
    // The limit is chosen so that one cut is too little and two are enough. With a document of
    // 10000 bytes, a render text of 3000 and a V4 of 1000, the limit is 6500: without the render
    // 7000 bytes remain, which is still 500 too many, and without V4 as well it is 6000.
    const auto fitted = QuimberAudioProcessor::fitUiStateForSave (saved, saved.getSize() - renderText - v4 / 2);
    ASSERT_FALSE (fitted.isEmpty());
    ASSERT_LT (fitted.getSize(), saved.getSize());
    ASSERT_NE (QuimberAudioProcessor::parseUiDocument (fitted), nullptr);

    Instance second;
    second.window.loadFullState (fitted.getData(), (int) fitted.getSize());
    auto& b = second.access;
    EXPECT_NE (b.panel().currentTake(), nullptr);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_NE (b.panel().slots[(size_t) slot], nullptr) << slot;
    EXPECT_EQ (b.panel().slots[3], nullptr) << "V4 was shed";
    // The document's own copy of the render was cut, so the audio has to come from the current
    // take, which holds the same bytes.
    EXPECT_EQ (b.renderedWav(), first.access.panel().currentTake()->wav) << "the current take still plays";
}

TEST (MainWindowState, ARemixTriggerWithTheWindowClosedShowsItsTakeWhenTheWindowOpens)
{
    SandboxHome home;
    Sources sources;
    juce::MemoryBlock chunk;
    std::shared_ptr<quimber::RenderedTake> before;
    {
        Instance first;
        setUpEverything (first, sources);
        // With the toggle off, the take made by the trigger gets a seed of its own, and that is
        // how it is told apart from the saved one further down.
        first.access.panel().keepChoicesToggle.setToggleState (false, juce::dontSendNotification); // a new seed
        before = first.access.panel().currentTake();
        chunk = first.chunk();
    }

    QuimberAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Read after the restore, which installs a render itself. The wait below needs to see the next
    // change, not that one.
    const auto revision = processor.getRenderRevision();

    // The host raises "Remix Trigger" while no window is open.
    auto* trigger = ProcessorTestAccess::parameter (processor, "remixTrigger");
    ASSERT_NE (trigger, nullptr);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // One block runs before the parameter is raised and one after it, so the processor sees the
    // trigger go up between two blocks.
    processor.processBlock (block, midi);
    trigger->setValueNotifyingHost (1.0f);
    processor.processBlock (block, midi);
    ProcessorTestAccess::regenerateHeadless (processor); // the worker may have run it already
    // The take may be made on another thread, so the test waits for the revision to change and
    // pumps messages meanwhile.
    ASSERT_TRUE (quimber::test::pumpUntil ([&] { return processor.getRenderRevision() != revision; }, 20000));
    const auto regenerated = processor.getRenderWav();
    ASSERT_NE (regenerated, before->wav);

    FullMainComponent window;
    MainWindowStateTestAccess access { window };
    window.attachProcessor (&processor);
    processor.setMainComponent (&window);
    // Stopped so that ticks come only from the test, at the points where it calls them. The single
    // tick below is the one that has to bring in the take.
    window.stopTimer();
    window.timerCallback();

    const auto take = access.panel().currentTake();
    ASSERT_NE (take, nullptr);
    EXPECT_EQ (take->wav, regenerated);
    EXPECT_NE (take->seed, before->seed);
    EXPECT_EQ (access.renderedWav(), regenerated);
    EXPECT_EQ (access.view (2).getEvents().size(), take->arrangement.events.size());
    // The sources have not changed, so the recall succeeds, and the newer audio from the processor
    // is shown as a take of its own and not as a mismatch.
    EXPECT_NE (access.status(), quimber::uistate::recallRefusedStatus);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_NE (access.panel().slots[(size_t) slot], nullptr) << "the variations stay";
    // The window was declared after the processor and is destroyed before it, so the processor has
    // to give up its pointer first.
    processor.setMainComponent (nullptr);
}

namespace
{
// A session as the earlier release saved it: the chunk holds Host Sync off and MIDI Trigger on; the
// window's document has neither flag, and its controls (the document's and its take's) hold fewer
// properties than today's.
juce::MemoryBlock earlierReleaseChunk()
{
    // A short stereo sine of 4410 frames, a tenth of a second at 44100. The same encoded audio is
    // used for the chunk, the document and the take, so they agree with one another.
    const auto wav = quimber::encodeMemoryBlock (quimber::test::makeWav (quimber::test::makeAudio (2, 4410, [] (int, int i)
    {
        return 0.25f * std::sin (0.05f * (float) i);
    }), 44100.0));
    // Used twice below, for the document and for its take. Because both are the same, any
    // difference the window reports can only come from how it fills in the properties that are
    // absent.
    const juce::String controls = "<Controls bpm=\"97.5\" preset=\"3\" groove=\"41.0\" spread=\"17.0\" fills=\"23.0\" swing=\"0.0\""
                                  " timingMin=\"-0.8\" timingMax=\"0.8\" silence=\"0.0\" sensitivity=\"50.0\" varietyA=\"3.0\" varietyB=\"3.0\"/>";
    const juce::String pattern = "1020102010201020";
    const auto document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QuimberFullState schemaVersion=\"1\" currentBPM=\"97.5\""
                          " autoRegenerateOnChange=\"0\" sampleAPath=\"\" sampleBPath=\"\" renderWav=\"" + wav + "\">"
                          + controls + "<CreativeWorkflow seed=\"77\" seedLock=\"0\" pattern=\"" + pattern + "\" custom=\"0\">"
                          "<Take slot=\"-1\" takeId=\"0123456789abcdef0123456789abcdef\" styleName=\"Old take\" rate=\"44100.0\""
                          " seed=\"77\" pattern=\"" + pattern + "\" wav=\"" + wav + "\">" + controls + "</Take>"
                          "</CreativeWorkflow></QuimberFullState>";

    juce::XmlElement state ("QuimberState");
    state.setAttribute ("schemaVersion", 2);
    state.setAttribute ("bpm", "97.5");
    state.setAttribute ("pattern", 3);
    // The two flags appear here and nowhere in the document, so a window that took its own
    // defaults for them would show up at once.
    state.setAttribute ("hostSync", "0");
    state.setAttribute ("midiEnabled", "1");
    state.setAttribute ("mainComponentState", quimber::encodeMemoryBlock (blockOf (document)));
    state.setAttribute ("renderWav", wav);
    state.setAttribute ("renderBPM", "97.5");
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

// The UI document inside a host chunk.
juce::ValueTree documentOf (const juce::MemoryBlock& chunk)
{
    // Unwraps in the reverse order of saving: binary to XML, the encoded property to bytes, the
    // bytes to a tree. Any step that fails gives an invalid tree, whose properties read as empty,
    // so callers need no check of their own.
    const auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    if (state == nullptr)
        return {};
    juce::MemoryBlock document;
    if (! decodeMemoryBlock (state->getStringAttribute ("mainComponentState"), document, 1 << 28))
        return {};
    const auto xml = quimber::parseXmlChecked (document);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace

TEST (MainWindowState, AnEarlierReleasesSessionKeepsItsTransportFlagsAndReadsAsUnchanged)
{
    SandboxHome home;
    const auto chunk = earlierReleaseChunk();
    QuimberAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Confirms that the processor has the flags before a window exists. Otherwise a failure
    // further down could not be put down to the window.
    ASSERT_FALSE (processor.isHostSync());
    ASSERT_TRUE (processor.isMidiEnabled());

    juce::MemoryBlock saved;
    {
        FullMainComponent window;
        MainWindowStateTestAccess access { window };
        window.attachProcessor (&processor);
        processor.setMainComponent (&window);
        window.stopTimer();
        // More than one tick, because the first takes the document and later ones could still
        // write the window's own flags over the processor's.
        for (int tick = 0; tick < 3; ++tick)
            window.timerCallback();

        ASSERT_NE (access.panel().currentTake(), nullptr) << "the old take is recalled";
        EXPECT_FALSE (access.hostSyncEnabled());
        EXPECT_TRUE (access.midiTriggerEnabled());
        EXPECT_FALSE (access.toggle (0).getToggleState());
        EXPECT_TRUE (access.toggle (1).getToggleState());
        EXPECT_FALSE (processor.isHostSync()) << "the tick keeps the restored flags";
        EXPECT_TRUE (processor.isMidiEnabled());
        EXPECT_NE (access.panel().detailsLabel.getText(), "Settings changed - generate to update the result")
            << "the missing properties read as today's defaults";

        processor.getStateInformation (saved);
        processor.setMainComponent (nullptr);
    }

    const auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("hostSync"), "0");
    EXPECT_EQ (state->getStringAttribute ("midiEnabled"), "1");
    const auto document = documentOf (saved);
    // The session now holds the flags in the document as well as in the chunk around it, so saving
    // it has brought it up to date.
    EXPECT_EQ (document[quimber::uidoc::hostSyncEnabled].toString(), "0");
    EXPECT_EQ (document[quimber::uidoc::midiTriggerEnabled].toString(), "1");

    // A change of a value the old controls did hold still reads as a change.
    Instance again;
    restoreInto (again, saved);
    again.window.timerCallback();
    // Shows that the restored session counts as unchanged, so the message checked after the knob
    // is moved from 41 to 60 can only come from that move.
    EXPECT_NE (again.access.panel().detailsLabel.getText(), "Settings changed - generate to update the result");
    again.access.knob ("groove").setValue (60.0, juce::sendNotificationSync);
    again.window.timerCallback();
    EXPECT_EQ (again.access.panel().detailsLabel.getText(), "Settings changed - generate to update the result");
}

// Goes through four sessions: either source missing, each with the window open and with the window
// closed. In each, the file is away for exactly one load and save, and the third instance must
// show what the first one had.
TEST (MainWindowState, ASourceAwayForOneSessionComesBackWithEverythingThatDependsOnIt)
{
    SandboxHome home;
    // Sources at two rates: the takes convert B to A's, and a source's rate must come back with it.
    const quimber::test::ScratchFolder scratch;
    const auto& folder = scratch.get();
    const std::array<juce::File, 2> files { folder.getChildFile ("beat.wav"), folder.getChildFile ("tones.wav") };
    ASSERT_TRUE (quimber::writeWavFile (files[0], burstSource (48000 * 4, 12000, 0.05f, 1u), 48000.0, 16));
    ASSERT_TRUE (quimber::writeWavFile (files[1], burstSource (44100 * 3, 7350, 0.21f, 2u), 44100.0, 16));

    for (int missing = 0; missing < 2; ++missing)
    {
        for (const bool windowOpen : { true, false })
        {
            SCOPED_TRACE (juce::String (missing == 0 ? "Source A" : "Source B") + (windowOpen ? ", window open" : ", window closed"));
            // Moving a file to the other name and back keeps its bytes and time, so it still
            // matches the saved key, and each pass leaves the folder as the next one needs it.
            const auto& file = files[(size_t) missing];
            const auto away = file.withFileExtension ("away");

            // The session as saved: both sources, a range and a slice edit on the one that goes away,
            // V1 and a newer current take.
            juce::MemoryBlock saved;
            juce::String takeId, variationId;
            std::vector<std::int64_t> markers;
            {
                Instance first;
                auto& a = first.access;
                ASSERT_TRUE (first.window.loadSourceFile (files[0], 0));
                ASSERT_TRUE (first.window.loadSourceFile (files[1], 1));
                a.changeRange (missing, 0.125, 0.875);
                const auto& slices = a.engine().getSlices (missing);
                ASSERT_GE (slices.size(), 2u);
                first.window.sliceAdded ((slices[0].start + slices[1].start) / 2 + 7, missing);
                // Created, stored as V1 and created again, so that the current take and the
                // variation are different takes and a mix-up between them is noticed.
                a.clickCreate();
                a.panel().cardClicked (0);
                a.clickCreate();
                ASSERT_NE (a.panel().slots[0], nullptr);
                takeId = a.panel().currentTake()->takeId;
                variationId = a.panel().slots[0]->takeId;
                ASSERT_NE (takeId, variationId);
                markers = a.view (missing).getSliceMarkers();
                saved = first.chunk();
            }

            // One session without the file: reopened and saved again.
            ASSERT_TRUE (file.moveFileTo (away));
            juce::MemoryBlock savedWithout;
            if (windowOpen)
            {
                Instance second;
                restoreInto (second, saved);
                auto& b = second.access;
                EXPECT_EQ (b.engine().getSources().getBuffer (missing), nullptr);
                EXPECT_EQ (b.sourceInfo (missing), "File missing");
                EXPECT_EQ (b.view (missing).getEmptyNote(), juce::String (missing == 0 ? "Source A" : "Source B") + " missing: " + file.getFullPathName());
                // 1 - missing is the index of the other source, which has to load as usual.
                EXPECT_NE (b.engine().getSources().getBuffer (1 - missing), nullptr);
                const auto shown = b.panel().currentTake();
                EXPECT_TRUE (shown != nullptr && shown->takeId == takeId) << "the takes stay on show";
                // Further ticks must neither clear the message about the missing file nor replace
                // it.
                for (int tick = 0; tick < 3; ++tick)
                    second.window.timerCallback();
                EXPECT_EQ (b.sourceInfo (missing), "File missing");
                EXPECT_EQ (b.view (missing).getEmptyNote(), juce::String (missing == 0 ? "Source A" : "Source B") + " missing: " + file.getFullPathName());
                savedWithout = second.chunk();
            }
            else
            {
                // A host that saves without opening the window, and asks for a take meanwhile: no take is
                // made without the missing source.
                QuimberAudioProcessor processor;
                processor.prepareToPlay (44100.0, 512);
                processor.setStateInformation (saved.getData(), (int) saved.getSize());
                // Set after the restore, so the request is still pending when the state is saved.
                // The save must not use it to make a take from the one source that is left.
                ProcessorTestAccess::regenerateRequested (processor) = true;
                processor.getStateInformation (savedWithout);
            }

            // The file is back: everything returns as the recall rules say.
            ASSERT_TRUE (away.moveFileTo (file));
            Instance third;
            restoreInto (third, savedWithout);
            auto& c = third.access;
            EXPECT_EQ (c.sourceFile (missing), file);
            EXPECT_NE (c.engine().getSources().getBuffer (missing), nullptr);
            EXPECT_NE (c.status(), quimber::uistate::recallRefusedStatus);
            const auto take = c.panel().currentTake();
            // The null check is part of the expectation, so a missing take fails the test here and
            // is not dereferenced.
            EXPECT_TRUE (take != nullptr && take->takeId == takeId);
            EXPECT_TRUE (c.panel().slots[0] != nullptr && c.panel().slots[0]->takeId == variationId);
            EXPECT_EQ (c.selection (missing).rangeStart, 0.125);
            // 48000 holds for either source. B's file is at 44100, but B is converted to A's rate
            // for the takes, and its slice markers and range only fit if that rate comes back with
            // it.
            EXPECT_EQ (c.sourceRate (missing), 48000.0);
            EXPECT_EQ (c.view (missing).getSliceMarkers(), markers);
            EXPECT_EQ (c.sourceInfo (missing), file.getFileNameWithoutExtension() + " (" + juce::File::descriptionOfSizeInBytes (file.getSize()) + ")");
            EXPECT_EQ (c.view (missing).getEmptyNote(), juce::String());
        }
    }
}

// A take made from B alone knows nothing about the slices of A. Recalling it once A is back must
// leave A's slices as the session has them and not empty the list.
TEST (MainWindowState, ATakeMadeWhileASourceIsAwayGivesItsSlicesBackWhenRecalledLater)
{
    SandboxHome home;
    Sources sources;
    juce::MemoryBlock saved;
    std::vector<std::int64_t> markers;
    {
        Instance first;
        ASSERT_TRUE (first.window.loadSourceFile (sources.a, 0));
        ASSERT_TRUE (first.window.loadSourceFile (sources.b, 1));
        first.access.changeRange (0, 0.25, 0.75);
        first.access.clickCreate();
        markers = first.access.view (0).getSliceMarkers();
        ASSERT_FALSE (markers.empty());
        // Saved before the file is moved. The same variable later takes the chunk of the second
        // session, which is the one restored at the end.
        saved = first.chunk();
    }

    // Without Source A: a take of B alone, kept as V2.
    const auto away = sources.a.withFileExtension ("away");
    ASSERT_TRUE (sources.a.moveFileTo (away));
    {
        Instance second;
        restoreInto (second, saved);
        second.access.clickCreate();
        second.access.panel().cardClicked (1);
        ASSERT_NE (second.access.panel().slots[1], nullptr) << second.access.status();
        saved = second.chunk();
    }

    ASSERT_TRUE (away.moveFileTo (sources.a));
    Instance third;
    restoreInto (third, saved);
    auto& c = third.access;
    EXPECT_EQ (c.view (0).getSliceMarkers(), markers);
    // The same call that stored the take above. The slot is filled now, so it recalls.
    c.panel().cardClicked (1); // recalls V2
    EXPECT_EQ (c.panel().currentTake()->takeId, c.panel().slots[1]->takeId);
    EXPECT_EQ (c.view (0).getSliceMarkers(), markers) << "A's slices as the session kept them, not none";
    EXPECT_EQ (c.selection (0).rangeStart, 0.25);
}

namespace
{
// A session with a slice edit on each source, a removed slice, V1 and a newer current take, and
// every control a refused recall resets away from its default: sensitivity, a range, a gain,
// the phrase presets and a selection in the take view.
struct SavedSession
{
    juce::MemoryBlock chunk;
    juce::String takeId, variationId;
    // By source: index 0 is A and index 1 is B.
    std::array<std::vector<std::int64_t>, 2> markers;
    juce::String controls;           // the document's "Controls", as XML
    juce::String selectedEvents;
    std::vector<double> removedFromA; // seconds
};

juce::String controlsText (const juce::ValueTree& document)
{
    return document.getChildWithName (quimber::uidoc::controls).toXmlString();
}

// Fills a session passed by reference, because the ASSERT macros do not allow a return value. The
// expected texts are read from the finished chunk, so later tests compare with what was really
// written.
void saveSession (const Sources& sources, SavedSession& session)
{
    Instance first;
    auto& a = first.access;
    ASSERT_TRUE (first.window.loadSourceFile (sources.a, 0));
    ASSERT_TRUE (first.window.loadSourceFile (sources.b, 1));
    a.knob ("sensitivity").setValue (80.0, juce::sendNotificationSync);
    for (int i = 0; i < 2; ++i)
    {
        const auto& slices = a.engine().getSlices (i);
        ASSERT_GE (slices.size(), 3u);
        first.window.sliceAdded ((slices[0].start + slices[1].start) / 2 + 7, i);
    }
    // Removed after the insertion, so the session holds both kinds of edit for A. The check makes
    // sure the removal was recorded, since the later comparisons rest on that list.
    first.window.sliceRemoved (2, 0);
    ASSERT_EQ (a.engine().getRemovedSeconds (0).size(), 1u);
    a.changeRange (0, 0.25, 0.75);
    a.normalize (1);
    a.eventCurves().phraseBars = 2;
    a.eventCurves().curveMode[0] = 3;
    a.eventCurves().curveAmount[0] = 0.4f;
    a.clickCreate();
    a.panel().cardClicked (0);
    a.clickCreate();
    ASSERT_NE (a.panel().slots[0], nullptr);
    session.takeId = a.panel().currentTake()->takeId;
    session.variationId = a.panel().slots[0]->takeId;
    ASSERT_NE (session.takeId, session.variationId);
    for (int i = 0; i < 2; ++i)
        session.markers[(size_t) i] = a.view (i).getSliceMarkers();
    const auto& events = a.panel().currentTake()->arrangement.events;
    ASSERT_GE (events.size(), 2u);
    a.view (2).setSelectedEvents ({ events[0].id, events[1].id });
    session.removedFromA = a.engine().getRemovedSeconds (0);
    session.chunk = first.chunk();

    const auto document = documentOf (session.chunk);
    session.controls = controlsText (document);
    session.selectedEvents = document[quimber::uidoc::selectedEvents].toString();
    // An empty selection would make the later comparisons pass without showing anything.
    ASSERT_TRUE (session.selectedEvents.isNotEmpty());
}

// What a refused recall shows: the defaults of everything it could not recall.
void expectRefusedRecallShowsDefaults (MainWindowStateTestAccess& b)
{
    // Each expectation is the opposite of something saveSession set: sensitivity 80 goes back to
    // 50, the range from 0.25 to 0.75 to the whole source, the normalized gain to 1 and the phrase
    // bars from 2 to 1.
    EXPECT_EQ (b.knob ("sensitivity").getValue(), 50.0);
    EXPECT_TRUE (b.selection (0).isWholeSource());
    EXPECT_EQ (b.selection (1).gain, 1.0f);
    EXPECT_EQ (b.eventCurves().phraseBars, 1);
    EXPECT_TRUE (b.engine().getRemovedSeconds (0).empty());
    EXPECT_TRUE (b.view (2).getSelectedEventIds().empty());
}

// The controls and selection of the saved session, shown again.
void expectSessionControls (MainWindowStateTestAccess& c, const SavedSession& session)
{
    EXPECT_EQ (c.knob ("sensitivity").getValue(), 80.0);
    EXPECT_EQ (c.selection (0).rangeStart, 0.25);
    EXPECT_EQ (c.selection (0).rangeEnd, 0.75);
    // The gain comes from normalizing the audio, so the test asks only that it is not the default
    // and leaves the number open.
    EXPECT_NE (c.selection (1).gain, 1.0f);
    EXPECT_TRUE (c.normalized (1));
    EXPECT_EQ (c.eventCurves().phraseBars, 2);
    EXPECT_EQ (c.eventCurves().curveMode[0], 3);
    EXPECT_EQ (c.engine().getRemovedSeconds (0), session.removedFromA);
    EXPECT_EQ (quimber::uidoc::formatSelectedEvents (c.view (2).getSelectedEventIds()), session.selectedEvents);
}

// The ids come in the order of the document, which the callers rely on: the current take first,
// then the variation. Without a workflow the list is empty.
std::vector<juce::String> takeIdsIn (const juce::ValueTree& document)
{
    std::vector<juce::String> ids;
    for (const auto& take : document.getChildWithName (quimber::uidoc::workflow))
        ids.push_back (take["takeId"].toString());
    return ids;
}
} // namespace

// After a refused recall the window shows defaults, but the document must go on carrying what was
// refused. Saving the shown defaults would lose the session for good, even if the right file came
// back later.
TEST (MainWindowState, WhatARestoreCouldNotRecallStaysInTheDocumentUntilTheFileIsBack)
{
    SandboxHome home;
    Sources sources;
    SavedSession session;
    saveSession (sources, session);
    const auto storedKey = documentOf (session.chunk)[quimber::uidoc::sourceKey].toString();
    const auto kept = sources.a.withFileExtension ("kept");
    const auto originalTime = sources.a.getLastModificationTime();

    struct Return
    {
        const char* what;
        std::function<bool()> bringBack; // the original file back in A's place
    };
    // The first way brings back the bytes and the old time, so the stored key fits again. The
    // second sets a time two hours later, so there only the content hash can identify the file.
    const Return returns[] = {
        { "moved back", [&] { return kept.moveFileTo (sources.a); } },
        { "copied back, with a new time", [&]
          {
              return kept.copyFileTo (sources.a) && kept.deleteFile()
                     && sources.a.setLastModificationTime (originalTime + juce::RelativeTime::hours (2));
          } },
    };

    for (const auto& r : returns)
    {
        SCOPED_TRACE (r.what);
        // The original kept aside; a file of the same size with other bytes in its place.
        ASSERT_TRUE (sources.a.copyFileTo (kept) && kept.setLastModificationTime (originalTime));
        rewriteWithOtherBytes (sources.a, originalTime + juce::RelativeTime::hours (1));

        // Two sessions with the other file, each opened and saved.
        auto chunk = session.chunk;
        // Each round restores the chunk the previous one saved, so the refused parts have to
        // survive being carried over more than once.
        for (int reopening = 0; reopening < 2; ++reopening)
        {
            Instance other;
            restoreInto (other, chunk);
            auto& b = other.access;
            EXPECT_EQ (b.status(), quimber::uistate::recallRefusedStatus);
            EXPECT_EQ (b.panel().currentTake(), nullptr);
            expectRefusedRecallShowsDefaults (b);
            // Ticks before the save, because a tick that reacted to the defaults on show could
            // replace the values held back for the document.
            for (int tick = 0; tick < 3; ++tick)
                other.window.timerCallback();
            chunk = other.chunk();

            // Still in the document, as it came: the workflow and the controls that go with it.
            const auto document = documentOf (chunk);
            EXPECT_EQ (takeIdsIn (document), (std::vector<juce::String> { session.takeId, session.variationId }));
            EXPECT_EQ (document[quimber::uidoc::sourceKey].toString(), storedKey);
            // The window shows a sensitivity of 50 while the document still says 80: here the
            // document follows the stored session and not the screen.
            EXPECT_EQ (controlsText (document), session.controls);
            EXPECT_EQ (document[quimber::uidoc::selectedEvents].toString(), session.selectedEvents);
        }

        ASSERT_TRUE (r.bringBack());
        Instance back;
        restoreInto (back, chunk);
        auto& c = back.access;
        EXPECT_NE (c.status(), quimber::uistate::recallRefusedStatus);
        const auto take = c.panel().currentTake();
        EXPECT_TRUE (take != nullptr && take->takeId == session.takeId);
        EXPECT_TRUE (c.panel().slots[0] != nullptr && c.panel().slots[0]->takeId == session.variationId);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (c.view (i).getSliceMarkers(), session.markers[(size_t) i]) << "the slice edits of source " << i;
        expectSessionControls (c, session);
    }
}

// Covers the two events that end the keeping: a new take replaces the old workflow completely, and
// a file loaded into one slot ends it for the workflow and for that slot but not for the other
// slot.
TEST (MainWindowState, ANewTakeOrAnotherFileEndsWhatARestoreCouldNotRecall)
{
    SandboxHome home;
    Sources sources;
    SavedSession session;
    saveSession (sources, session);
    const auto stored = documentOf (session.chunk);
    // Never undone in this test, so both blocks open the session with a Source A that does not
    // match.
    rewriteWithOtherBytes (sources.a, sources.a.getLastModificationTime() + juce::RelativeTime::hours (1));

    // A take of the sources as they are: the document now describes them, with this take alone.
    {
        Instance other;
        restoreInto (other, session.chunk);
        auto& b = other.access;
        ASSERT_EQ (takeIdsIn (documentOf (other.chunk())).size(), 2u) << "kept until now";
        b.clickCreate();
        ASSERT_NE (b.panel().currentTake(), nullptr);
        const auto document = documentOf (other.chunk());
        // Comparing the whole list, and not just looking for the new id, shows that the two old
        // takes are gone.
        EXPECT_EQ (takeIdsIn (document), (std::vector<juce::String> { b.panel().currentTake()->takeId }));
        EXPECT_EQ (controlsText (document), other.window.createControlsTree().toXmlString()) << "the controls as shown";
        EXPECT_EQ (document[quimber::uidoc::selectedEvents].toString(),
                   quimber::uidoc::formatSelectedEvents (b.view (2).getSelectedEventIds()));
        EXPECT_EQ (document[quimber::uidoc::sourceKey].toString(),
                   quimber::uidoc::sourceKeyEntry (sources.a) + quimber::uidoc::sourceKeyEntry (sources.b));
        const auto& fingerprint = b.engine().getSources().getFingerprint (0);
        ASSERT_TRUE (fingerprint.has_value());
        EXPECT_EQ (document[quimber::uidoc::sampleAHash].toString(), quimber::uidoc::formatContentHash (fingerprint->hash));
        // The hash now describes the altered file, which the new take was made from, so the next
        // opening will recall that take.
        EXPECT_NE (document[quimber::uidoc::sampleAHash].toString(), stored[quimber::uidoc::sampleAHash].toString());
    }

    // A file loaded into B's slot: the sources changed, the takes go as the history does; A's slot
    // keeps its place until a file is loaded into it.
    {
        Instance other;
        restoreInto (other, session.chunk);
        ASSERT_EQ (takeIdsIn (documentOf (other.chunk())).size(), 2u) << "kept until now";
        // The same file with the same bytes, and still it counts as a change of source: loading is
        // what matters, not whether the content is new.
        ASSERT_TRUE (other.window.loadSourceFile (sources.b, 1));
        const auto document = documentOf (other.chunk());
        EXPECT_TRUE (takeIdsIn (document).empty());
        // A's range stays with A's place; B's gain, the sensitivity and the selection went with the workflow.
        const auto controls = document.getChildWithName (quimber::uidoc::controls);
        const auto storedControls = stored.getChildWithName (quimber::uidoc::controls);
        EXPECT_EQ (controls["rangeStart0"].toString(), storedControls["rangeStart0"].toString());
        const auto removedFromA = [] (const juce::ValueTree& c) { return c.getChildWithName ("RangeDetection").getChild (0).toXmlString(); };
        EXPECT_EQ (removedFromA (controls), removedFromA (storedControls));
        EXPECT_EQ ((double) controls["sourceGain1"], 1.0);
        EXPECT_EQ ((double) controls["sensitivity"], 50.0);
        EXPECT_EQ (document[quimber::uidoc::selectedEvents].toString(), juce::String());
        const auto keyA = quimber::uidoc::splitSourceKey (stored[quimber::uidoc::sourceKey].toString(),
                                                          { sources.a.getFullPathName(), sources.b.getFullPathName() });
        ASSERT_TRUE (keyA.has_value());
        // A's part of the key is still the stored one although the file on disk has changed. If
        // the entry were rebuilt from the disk, bringing the right file back would no longer
        // match.
        EXPECT_TRUE (document[quimber::uidoc::sourceKey].toString().startsWith ((*keyA)[0]));
        EXPECT_EQ (document[quimber::uidoc::sampleAHash].toString(), stored[quimber::uidoc::sampleAHash].toString());

        ASSERT_TRUE (other.window.loadSourceFile (sources.a, 0));
        EXPECT_EQ (documentOf (other.chunk())[quimber::uidoc::sourceKey].toString(),
                   quimber::uidoc::sourceKeyEntry (sources.a) + quimber::uidoc::sourceKeyEntry (sources.b));
    }
}

// A take made while A's file is away keeps A's range, gain and removed slices with A's place, in
// the document and in the take, whether the restore could recall (B as it was) or not (B holding
// other audio): with A's file back, the session comes back with them.
TEST (MainWindowState, ATakeMadeWhileASourceIsAwayKeepsThatSourcesControls)
{
    SandboxHome home;
    Sources sources;
    SavedSession session;
    saveSession (sources, session);
    const auto storedControls = documentOf (session.chunk).getChildWithName (quimber::uidoc::controls);
    const auto removedFromA = [] (const juce::ValueTree& c) { return c.getChildWithName ("RangeDetection").getChild (0).toXmlString(); };
    const auto expectControlsOfA = [&] (const juce::ValueTree& controls, const char* where)
    {
        for (const auto* name : { "rangeStart0", "rangeEnd0", "sourceGain0" })
            EXPECT_EQ (controls[name].toString(), storedControls[name].toString()) << name << " in " << where;
        // The first child of "RangeDetection" belongs to Source A. It is compared as text, so an
        // entry added, lost or written differently is noticed.
        EXPECT_EQ (removedFromA (controls), removedFromA (storedControls)) << where;
    };
    const auto away = sources.a.withFileExtension ("away");

    for (const bool otherB : { false, true }) // B changed last: it stays changed
    {
        SCOPED_TRACE (otherB ? "B holds other audio" : "B as it was");
        if (otherB)
            rewriteWithOtherBytes (sources.b, sources.b.getLastModificationTime() + juce::RelativeTime::hours (1));
        ASSERT_TRUE (sources.a.moveFileTo (away));

        juce::MemoryBlock chunk;
        {
            Instance other;
            restoreInto (other, session.chunk);
            auto& b = other.access;
            // A missing A alone counts as matching, so the recall is refused only in the pass
            // where B has other bytes.
            EXPECT_EQ (b.status() == quimber::uistate::recallRefusedStatus, otherB) << b.status();
            b.clickCreate();
            const auto take = b.panel().currentTake();
            ASSERT_NE (take, nullptr);
            chunk = other.chunk();
            expectControlsOfA (documentOf (chunk).getChildWithName (quimber::uidoc::controls), "the document");
            expectControlsOfA (take->controls, "the take");
        }

        ASSERT_TRUE (away.moveFileTo (sources.a));
        Instance back;
        restoreInto (back, chunk);
        auto& c = back.access;
        // Holds in the second pass too: the new take was made from B as it is now, so the saved
        // document describes the changed B and no longer the old one.
        EXPECT_NE (c.status(), quimber::uistate::recallRefusedStatus);
        EXPECT_EQ (c.selection (0).rangeStart, 0.25);
        EXPECT_EQ (c.selection (0).rangeEnd, 0.75);
        EXPECT_EQ (c.engine().getRemovedSeconds (0), session.removedFromA);
    }
}

// Tells apart a source whose slices are unknown and one whose list is empty. Saving an empty list
// for the missing A would remove its detected slices once the file is back.
TEST (MainWindowState, ASourceAwayWithoutStoredSlicesLeavesTheOtherSourcesEditsInTheDocument)
{
    SandboxHome home;
    Sources sources;
    juce::String text;
    std::vector<std::int64_t> detectedA;
    {
        Instance first;
        ASSERT_TRUE (first.window.loadSourceFile (sources.a, 0));
        ASSERT_TRUE (first.window.loadSourceFile (sources.b, 1));
        detectedA = first.access.view (0).getSliceMarkers();
        text = textOf (first.save());
    }
    // As the earlier release wrote it: no slices stored at all.
    const int start = text.indexOf ("<LiveEngine"), end = text.indexOf ("</LiveEngine>");
    ASSERT_TRUE (start > 0 && end > start);
    // The end position is where the closing tag starts, so its 13 characters are added to cut it
    // out as well. What remains is a well-formed document without the element.
    const auto earlier = blockOf (text.replaceSection (start, end + (int) std::strlen ("</LiveEngine>") - start, {}));

    // A session without Source A, with an edit of B's slices.
    const auto away = sources.a.withFileExtension ("away");
    ASSERT_TRUE (sources.a.moveFileTo (away));
    juce::MemoryBlock edited;
    std::vector<std::int64_t> markersB;
    {
        Instance second;
        second.window.loadFullState (earlier.getData(), (int) earlier.getSize());
        auto& b = second.access;
        ASSERT_EQ (b.engine().getSources().getBuffer (0), nullptr);
        const auto& slices = b.engine().getSlices (1);
        ASSERT_GE (slices.size(), 2u);
        second.window.sliceAdded ((slices[0].start + slices[1].start) / 2 + 7, 1);
        markersB = b.view (1).getSliceMarkers();
        edited = second.save();
    }

    // The order matters: the first pass needs A still away, and the second moves it back for good.
    for (const bool aBack : { false, true })
    {
        SCOPED_TRACE (aBack ? "Source A back" : "Source A still away");
        if (aBack)
        {
            ASSERT_TRUE (away.moveFileTo (sources.a));
        }
        Instance third;
        third.window.loadFullState (edited.getData(), (int) edited.getSize());
        EXPECT_EQ (third.access.view (1).getSliceMarkers(), markersB) << "B's edit";
        if (aBack)
        {
            EXPECT_EQ (third.access.view (0).getSliceMarkers(), detectedA) << "A as detected, not emptied";
        }
    }

    // B's list is in the document, A's is left out (not empty).
    const auto xml = quimber::parseXmlChecked (edited);
    ASSERT_NE (xml, nullptr);
    const auto stored = quimber::RenderedTake::fromValueTree (juce::ValueTree::fromXml (*xml).getChildWithName (quimber::uidoc::liveEngine).getChild (0), true);
    ASSERT_NE (stored, nullptr);
    // A's slices are marked as unknown and B's as known, which is what lets a later restore detect
    // A's afresh.
    EXPECT_EQ (stored->slicesKnown, (std::array<bool, 2> { false, true }));
}

// A file written over while its session is open holds audio the takes were not made from: the
// document keeps describing the file as it was loaded, so that the next opening refuses the new
// audio and recalls the session once the loaded bytes are back, whatever their time.
TEST (MainWindowState, TheDocumentDescribesTheSourcesAsTheyWereLoaded)
{
    SandboxHome home;
    Sources sources;
    // Taken before the file is written over, as the entries are built from what is on disk at the
    // time of the call.
    const auto loadedKey = quimber::uidoc::sourceKeyEntry (sources.a) + quimber::uidoc::sourceKeyEntry (sources.b);
    juce::MemoryBlock loadedBytes;
    ASSERT_TRUE (sources.a.loadFileAsData (loadedBytes));
    const auto loadedTime = sources.a.getLastModificationTime();

    Instance first;
    ASSERT_TRUE (first.window.loadSourceFile (sources.a, 0));
    ASSERT_TRUE (first.window.loadSourceFile (sources.b, 1));
    first.access.clickCreate();
    ASSERT_NE (first.access.panel().currentTake(), nullptr);
    const auto takeId = first.access.panel().currentTake()->takeId;
    const auto hashA = documentOf (first.chunk())[quimber::uidoc::sampleAHash].toString();
    // An empty or unreadable hash would make the comparison after the overwrite pass without
    // meaning anything.
    ASSERT_TRUE (quimber::uidoc::parseContentHash (hashA).has_value());

    // An audio editor saves over A: same size, other audio, a new time.
    rewriteWithOtherBytes (sources.a, loadedTime + juce::RelativeTime::hours (1));
    const auto chunk = first.chunk();
    const auto document = documentOf (chunk);
    // The window still plays the audio it loaded, so the key and hash have to name that audio and
    // not what is on disk by now.
    EXPECT_EQ (document[quimber::uidoc::sourceKey].toString(), loadedKey);
    EXPECT_EQ (document[quimber::uidoc::sampleAHash].toString(), hashA);

    juce::MemoryBlock rewrittenChunk;
    juce::String rewrittenTakeId;
    {
        Instance other;
        restoreInto (other, chunk);
        EXPECT_EQ (other.access.status(), quimber::uistate::recallRefusedStatus) << "the new audio is not what the takes were made from";
        EXPECT_EQ (other.access.panel().currentTake(), nullptr);

        other.access.clickCreate(); // a take of A as it is now
        ASSERT_NE (other.access.panel().currentTake(), nullptr);
        rewrittenTakeId = other.access.panel().currentTake()->takeId;
        rewrittenChunk = other.chunk();
    }

    // That session, restored into the window that still holds A as it was: A is loaded again.
    restoreInto (first, rewrittenChunk);
    EXPECT_NE (first.access.status(), quimber::uistate::recallRefusedStatus);
    const auto rewrittenTake = first.access.panel().currentTake();
    EXPECT_TRUE (rewrittenTake != nullptr && rewrittenTake->takeId == rewrittenTakeId);
    EXPECT_EQ (documentOf (first.chunk())[quimber::uidoc::sampleAHash].toString(),
               documentOf (rewrittenChunk)[quimber::uidoc::sampleAHash].toString());

    ASSERT_TRUE (sources.a.replaceWithData (loadedBytes.getData(), loadedBytes.getSize()));
    // A third time, different from both earlier ones, so the recall below can only come from the
    // bytes. It restores the chunk of the first session, not the rewritten one.
    ASSERT_TRUE (sources.a.setLastModificationTime (loadedTime + juce::RelativeTime::hours (2)));
    Instance back;
    restoreInto (back, chunk);
    EXPECT_NE (back.access.status(), quimber::uistate::recallRefusedStatus);
    const auto take = back.access.panel().currentTake();
    EXPECT_TRUE (take != nullptr && take->takeId == takeId);
}
