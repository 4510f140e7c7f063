#pragma once

#include "platform/FileChoosers.h"

#include <deque>
#include <vector>

// File choosers that open no dialog: each one answers at once (posted to the message thread,
// delivered by deliverPostedMessages) with the next prepared answer, or a cancel when none is
// left. It records every request and is installed for as long as it lives.
class FakeFileChoosers final : public FileChoosers
{
public:
    FakeFileChoosers();

    struct Launch
    {
        bool save = false;
        Request request;
    };

    std::deque<juce::File> answers; // oldest first; an empty file is a cancel
    std::vector<Launch> launches;
    int openDialogs = 0;            // dialogs not yet destroyed

    std::unique_ptr<Dialog> openFile (const Request&, Callback) override;
    std::unique_ptr<Dialog> saveFile (const Request&, Callback) override;

private:
    std::unique_ptr<Dialog> launch (bool save, const Request&, Callback);

    FileChoosers::ScopedOverride installed { *this };
};
