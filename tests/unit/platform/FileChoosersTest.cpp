/*
 * Tests the two sources of file dialogs behind FileChoosers. The fixture's test opens the
 * framework's real dialog window, finds it among the desktop's components and ends it as a user
 * would, by confirming, cancelling or destroying the owning object. The last test does the same
 * with FakeFileChoosers, which answers from a prepared list. In both, answers arrive only when
 * deliverPostedMessages runs the queued messages, so each check of results follows that call.
 */
#include "platform/FileChoosers.h"
#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/common/FakeFileChoosers.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
// Searches the top-level windows for a visible dialog and returns null if there is none. The
// pointer is not owned and is valid only while the dialog exists.
juce::FileChooserDialogBox* openFrameworkDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

// Depth-first search below parent: a child is tested before its own children, and parent itself is
// not tested. Returns null when nothing matches.
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findChild<Type> (*child))
            return found;
    }
    return nullptr;
}

struct FrameworkFileChoosersTest : ::testing::Test
{
    // Supplies an unused path, which SetUp turns into a folder.
    juce::TemporaryFile folderHolder;
    juce::File folder;
    std::vector<juce::File> results;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    // Deletes the contents too; the holder's own destructor would not remove a folder that still
    // has files in it.
    void TearDown() override { folder.deleteRecursively(); }

    FileChoosers::Request request() const
    {
        FileChoosers::Request r;
        r.title = "Export rendered loop";
        r.start = folder.getChildFile ("Ostrel_120.0bpm.wav");
        r.patterns = "*.wav";
        return r;
    }

    // The callback stores into the fixture through this, so the dialog must not outlive it; the
    // test keeps its dialogs in a local variable.
    FileChoosers::Callback record()
    {
        return [this] (const juce::File& f) { results.push_back (f); };
    }
};
} // namespace

// The framework's dialog (its own window here: the test machine has no zenity or kdialog).
TEST_F (FrameworkFileChoosersTest, SaveDialogAnswersLaterWithTheNameOrACancelAndClosesWithItsObject)
{
    if (! prepareDesktopForTests())
        GTEST_SKIP() << "the dialog is a desktop window: run under xvfb-run";
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a platform dialog program is installed; it cannot be driven from here";

    auto& choosers = FileChoosers::framework();

    // A name typed and confirmed: the file in the start folder, delivered after the framework's callback.
    auto dialog = choosers.saveFile (request(), record());
    auto* box = openFrameworkDialog();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Export rendered loop");
    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    // The start path names a file that does not exist yet, so the browser has to open in its
    // parent folder.
    EXPECT_EQ (browser->getRoot(), folder);
    browser->setFileName ("mine.wav");
    // A modal result of 1 confirms the dialog, and 0, used further down, cancels it.
    box->exitModalState (1);
    deliverPostedMessages();
    // Comparing the whole vector also proves that the callback ran exactly once.
    EXPECT_EQ (results, std::vector<juce::File> { folder.getChildFile ("mine.wav") });

    // Cancelled: an empty file. The owner may destroy the dialog object from the callback.
    results.clear();
    // The lambda holds dialog by reference, because the variable receives the new object only
    // after openFile returns. It stores the result before the reset, since destroying the dialog
    // object can destroy the running lambda and its captures with it.
    dialog = choosers.openFile (request(), [this, &dialog] (const juce::File& f) {
        results.push_back (f);
        dialog.reset();
    });
    box = openFrameworkDialog();
    ASSERT_NE (box, nullptr);
    ASSERT_NE (findChild<juce::FileBrowserComponent> (*box), nullptr);
    EXPECT_FALSE (findChild<juce::FileBrowserComponent> (*box)->isSaveMode());
    box->exitModalState (0);
    deliverPostedMessages();
    EXPECT_EQ (results, std::vector<juce::File> { juce::File() });
    EXPECT_EQ (dialog, nullptr);

    // Destroyed while open: the window goes and the callback never runs.
    results.clear();
    dialog = choosers.saveFile (request(), record());
    // A SafePointer becomes null when its component is deleted, so it can still be checked after
    // the reset. A window that is deleted and one that is merely hidden both pass.
    juce::Component::SafePointer<juce::Component> open (openFrameworkDialog());
    ASSERT_NE (open, nullptr);
    dialog.reset();
    deliverPostedMessages();
    EXPECT_TRUE (open == nullptr || ! open->isVisible());
    EXPECT_TRUE (results.empty());
    // A modal component left behind would keep blocking input to other windows.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (FakeFileChoosers, AnswersInTurnAfterTheCallAndNeverToADestroyedDialog)
{
    FakeFileChoosers fake;
    // Constructing the fake is enough to make it the current chooser.
    EXPECT_EQ (&FileChoosers::current(), &fake);
    const juce::File chosen ("/music/a.wav");
    // One answer for three dialogs: the first takes it and the second gets an empty file, the same
    // as a cancel.
    fake.answers = { chosen };

    std::vector<juce::File> results;
    auto first = FileChoosers::current().saveFile ({ "Save", {}, "*.wav" }, [&] (const juce::File& f) { results.push_back (f); });
    EXPECT_TRUE (results.empty()); // never from inside the call
    auto second = FileChoosers::current().openFile ({ "Open", {}, {} }, [&] (const juce::File& f) { results.push_back (f); });
    auto third = FileChoosers::current().openFile ({ "Gone", {}, {} }, [&] (const juce::File& f) { results.push_back (f); });
    third.reset();
    // Destroying the third dialog lowers the open count from 3 to 2, but its launch stays on
    // record, so launches below still has three entries.
    EXPECT_EQ (fake.openDialogs, 2);
    deliverPostedMessages();

    EXPECT_EQ (results, (std::vector<juce::File> { chosen, juce::File() }));
    ASSERT_EQ (fake.launches.size(), 3u);
    EXPECT_TRUE (fake.launches[0].save);
    EXPECT_EQ (fake.launches[0].request.patterns, "*.wav");
    EXPECT_FALSE (fake.launches[1].save);
}
