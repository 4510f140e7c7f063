#pragma once

#include "release/SupportStateStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tremwick::release
{
// The support reminder: a small card in the editor's bottom-right corner that asks the user, once
// a week at most and in one editor at a time across every product of the maker, to support the
// maker. It limits nothing. The editor owns it, constructs it before its content and attaches it
// last, so that the card lies above everything else. Message thread only.
class Reminder : public juce::Component,
                 public juce::ComponentListener
{
public:
    Reminder();
    ~Reminder() override;

    // Adds the hidden card to the editor, follows the editor and its top-level window, and shows
    // the card when it is due.
    void attachToEditor (juce::AudioProcessorEditor& editor);

    // An answer: disable = "Don't show again"; openSupportPage also opens the maker's support page.
    void respond (bool disable, bool openSupportPage);

    // Shows or hides the card as the editor comes on screen or leaves it.
    void updateVisibility();
    void followTopLevelComponent();

    void paint (juce::Graphics&) override;
    void resized() override;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;

    static constexpr const char* cardText = "Enjoying TREMWICK? If my plugins inspire your music, consider supporting "
                                            "my independent development. Always free. Always fully functional.";

private:
    void placeInEditor();

    juce::Component::SafePointer<juce::AudioProcessorEditor> editor;
    juce::Component::SafePointer<juce::Component> topLevel;
    std::unique_ptr<SupportStateStore> store;
    bool eligible = false;
    juce::TextButton supportButton { "Support TREMWICK" };
    juce::TextButton notNowButton { "Not now" };
    juce::TextButton dontShowButton { "Don't show again" };
    juce::TextButton dismissButton { "X" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reminder)
};
}
