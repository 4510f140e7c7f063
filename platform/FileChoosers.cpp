/*
 * Opens asynchronous open and save dialogs whose result is delivered only while the returned
 * object lives. Both modes share one dialog class and differ in their flags; the result travels
 * from the chooser's callback through a posted message to the caller. A global pointer, swapped by
 * overrides, decides which choosers serve.
 */
#include "platform/FileChoosers.h"

namespace
{
class FrameworkDialog final : public FileChoosers::Dialog
{
public:
    FrameworkDialog (const FileChoosers::Request& request, int flags, FileChoosers::Callback callback)
        : chooser (request.title, request.start, request.patterns, request.useNativeDialog, request.treatPackagesAsFolders)
    {
        std::weak_ptr<bool> weak = alive;
        chooser.launchAsync (flags | request.extraFlags, [weak, callback = std::move (callback)] (const juce::FileChooser& fc) {
            // Posted: the owner may destroy this dialog from its callback, which must not happen
            // while the framework is still inside its own.
            juce::MessageManager::callAsync ([weak, callback, result = fc.getResult()] {
                // Tested when the message runs, not when it is posted, so a dialog destroyed in
                // between stays silent.
                if (! weak.expired() && callback)
                    callback (result);
            });
        });
    }

private:
    // The only owning reference: it dies with the dialog and so expires the weak copies held by
    // pending callbacks.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    juce::FileChooser chooser;
};

class FrameworkFileChoosers final : public FileChoosers
{
public:
    std::unique_ptr<Dialog> openFile (const Request& request, Callback callback) override
    {
        return std::make_unique<FrameworkDialog> (request, openFlags, std::move (callback));
    }

    std::unique_ptr<Dialog> saveFile (const Request& request, Callback callback) override
    {
        return std::make_unique<FrameworkDialog> (request, saveFlags, std::move (callback));
    }
};

FileChoosers* installedChoosers = nullptr;
} // namespace

FileChoosers& FileChoosers::framework()
{
    static FrameworkFileChoosers choosers;
    return choosers;
}

FileChoosers& FileChoosers::current()
{
    return installedChoosers != nullptr ? *installedChoosers : framework();
}

FileChoosers::ScopedOverride::ScopedOverride (FileChoosers& choosers)
    : previous (installedChoosers)
{
    installedChoosers = &choosers;
}

FileChoosers::ScopedOverride::~ScopedOverride()
{
    // Nested overrides must end in reverse order, as each restores what it found.
    installedChoosers = previous;
}
