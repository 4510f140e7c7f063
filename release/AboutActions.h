#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tremwick::release
{
// The about panel on the help overlay's ABOUT tab: the about text, feedback by mail, a bug report
// and the support address for the clipboard, and the maker's pages. Every action answers on the
// status line. Talks to no network itself; message thread only.
class AboutActions : public juce::Component
{
public:
    AboutActions();

    void parentHierarchyChanged() override;
    void resized() override;

    // The wrapper type of the processor of the editor this panel sits in; 0 outside an editor.
    int getWrapperType() const;

    static juce::String formatName (int wrapperType);
    static juce::String architectureName();
    static juce::String buildAboutText (int wrapperType);
    static juce::String buildBugReport (int wrapperType);

    // UTF-8 bytes, the unreserved ASCII characters kept and every other byte as "%XX".
    static juce::String percentEncode (const juce::String& text);

private:
    void sendFeedbackMail();
    void setStatus (const juce::String& text);

    juce::Label aboutLabel;
    juce::Label statusLabel;
    juce::TextButton feedbackButton;
    juce::TextButton copyReportButton;
    juce::TextButton copyAddressButton;
    juce::TextButton manualButton;
    juce::TextButton licensesButton;
    juce::TextButton websiteButton;
    juce::TextButton supportButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutActions)
};
}
