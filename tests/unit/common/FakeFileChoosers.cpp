/*
 * Replaces file dialogs with objects that post a prepared answer to the message thread. Opening
 * and saving share one path that records the request, takes the oldest answer and creates the
 * dialog.
 */
#include "FakeFileChoosers.h"

namespace
{
class FakeDialog final : public FileChoosers::Dialog
{
public:
    FakeDialog (int& openCount, juce::File answer, FileChoosers::Callback callback) : count (openCount)
    {
        ++count;
        std::weak_ptr<bool> weak = alive;
        // Posting lets the caller store the dialog before the callback runs. A dialog destroyed
        // before delivery expires the weak pointer, and its callback is then not called.
        juce::MessageManager::callAsync ([weak, answer, callback = std::move (callback)] {
            if (! weak.expired() && callback)
                callback (answer);
        });
    }

    ~FakeDialog() override { --count; }

private:
    // Refers to the chooser's own counter, so the chooser must outlive its dialogs.
    int& count;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace

FakeFileChoosers::FakeFileChoosers() = default;

std::unique_ptr<FileChoosers::Dialog> FakeFileChoosers::openFile (const Request& request, Callback callback)
{
    return launch (false, request, std::move (callback));
}

std::unique_ptr<FileChoosers::Dialog> FakeFileChoosers::saveFile (const Request& request, Callback callback)
{
    return launch (true, request, std::move (callback));
}

std::unique_ptr<FileChoosers::Dialog> FakeFileChoosers::launch (bool save, const Request& request, Callback callback)
{
    launches.push_back ({ save, request });
    juce::File answer;
    if (! answers.empty())
    {
        answer = answers.front();
        answers.pop_front();
    }
    return std::make_unique<FakeDialog> (openDialogs, answer, std::move (callback));
}
