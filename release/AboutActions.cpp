/*
 * Lays out the about panel and turns its buttons into clipboard, mail and web actions, all handed
 * to SystemServices. The about text and the bug report are built by static functions from the
 * product constants and a wrapper type, which getWrapperType looks up through the parent
 * components. Since that type depends on where the panel sits, the label is rebuilt when the
 * hierarchy changes and the report at each click. The feedback mail carries the same report as the
 * copy button, percent-encoded into a mailto link.
 */
#include "release/AboutActions.h"

#include "platform/SystemServices.h"
#include "release/MakerSite.h"
#include "release/ProductInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tremwick::release
{
// The panel has no parent yet, so the wrapper type is 0 here and the label first reads "Format
// unavailable"; parentHierarchyChanged corrects it.
AboutActions::AboutActions()
    : aboutLabel ({}, buildAboutText (getWrapperType())),
      statusLabel ({}, "Full functionality, offline. Take your sound higher."),
      feedbackButton ("Feedback & Report a Bug"),
      copyReportButton ("Copy bug report"),
      copyAddressButton (getSupportEmailAddress()),
      manualButton ("User manual"),
      licensesButton ("Third-party licenses"),
      websiteButton ("Website"),
      supportButton ("Support TREMWICK")
{
    // Clicks on the panel's bare areas pass to what lies behind it, while the buttons still
    // receive theirs.
    setInterceptsMouseClicks (false, true);

    aboutLabel.setJustificationType (juce::Justification::centredLeft);
    aboutLabel.setMinimumHorizontalScale (0.8f);
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setFont (juce::Font (12.0f));

    feedbackButton.setComponentID ("release.feedback");
    copyReportButton.setComponentID ("release.copy-report");
    // The button's face shows only the address, so the title and tooltip say what a click does.
    copyAddressButton.setTitle ("Copy support email address");
    copyAddressButton.setTooltip ("Copy support email address");

    feedbackButton.onClick = [this] { sendFeedbackMail(); };
    copyReportButton.onClick = [this]
    {
        SystemServices::current().copyTextToClipboard (buildBugReport (getWrapperType()));
        setStatus ("Report copied. Review it before sending.");
    };
    copyAddressButton.onClick = [this]
    {
        SystemServices::current().copyTextToClipboard (getSupportEmailAddress());
        setStatus ("Support email address copied.");
    };
    manualButton.onClick = [this]
    {
        // The status line speaks up only when the page could not be opened, and then points to the
        // offline copies.
        if (! SystemServices::current().openWebPage (getManualPageAddress (findProductInfo().slug, productVersion)))
            setStatus ("See the Guide here or the PDF in your download.");
    };
    licensesButton.onClick = [this]
    {
        // Set before the page is opened and whatever the outcome, so the licence hint is there
        // without a browser too.
        setStatus ("Built with " + juce::SystemStats::getJUCEVersion()
                   + ". See the About text and the Third-Party Notices in the download.");
        SystemServices::current().openWebPage (getThirdPartyLicensesAddress());
    };
    websiteButton.onClick = [] { SystemServices::current().openWebPage (getMakerSiteAddress()); };
    supportButton.onClick = [] { SystemServices::current().openWebPage (getSupportPageAddress()); };

    // The element type is spelled out because labels and buttons have different pointer types,
    // from which no common list type is deduced.
    for (auto* child : std::initializer_list<juce::Component*> { &aboutLabel, &statusLabel, &feedbackButton, &copyReportButton,
                                                                 &copyAddressButton, &manualButton, &licensesButton,
                                                                 &websiteButton, &supportButton })
        addAndMakeVisible (child);
}

void AboutActions::parentHierarchyChanged()
{
    aboutLabel.setText (buildAboutText (getWrapperType()), juce::dontSendNotification);
}

// Needs the panel to be inside the editor's component tree. The 0 returned otherwise falls into
// formatName's default case.
int AboutActions::getWrapperType() const
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return (int) editor->processor.wrapperType;
    return 0;
}

juce::String AboutActions::formatName (int wrapperType)
{
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST3: return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit: return "AUv2";
        default: return "Format unavailable";
    }
}

juce::String AboutActions::architectureName()
{
    return productArchitecture;
}

juce::String AboutActions::buildAboutText (int wrapperType)
{
    return juce::String (productName) + " " + productVersion + "  |  " + formatName (wrapperType) + "  |  "
         + architectureName() + "\n" + findProductInfo().description + "\n" + makerName + "  |  "
         + "Free to create. Pay if you love it.";
}

juce::String AboutActions::buildBugReport (int wrapperType)
{
    // The empty entries become blank lines. Lines end in CR LF, the line break that mailto bodies
    // use, and it serves the clipboard copy as well.
    const juce::String lines[] = {
        juce::String ("Plugin: ") + productName,
        juce::String ("Version/build: ") + productVersion,
        "Operating system: " + SystemServices::current().getOperatingSystemName(),
        "Architecture: " + architectureName(),
        "Plugin format: " + formatName (wrapperType),
        "Host and version: [fill in]",
        "Type: [Feedback / Bug report]",
        {},
        "Message:",
        {},
        "Steps to reproduce (optional):",
        "Expected behaviour:",
        "Actual behaviour:",
    };
    juce::String report;
    for (const auto& line : lines)
        report << line << "\r\n";
    return report;
}

juce::String AboutActions::percentEncode (const juce::String& text)
{
    // The pointer refers to text's own storage, so text must stay unchanged during the loop. The
    // bytes are read as unsigned so that those above 127 give two hex digits, not a negative
    // number.
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto size = text.getNumBytesAsUTF8();
    juce::String encoded;
    // Room for the worst case, in which each byte becomes three characters.
    encoded.preallocateBytes (size * 3);
    for (size_t i = 0; i < size; ++i)
    {
        const auto b = bytes[i];
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
                             || b == '-' || b == '.' || b == '_' || b == '~';
        // A space becomes "%20", a line feed "%0A" (padded from "a"), and the en dash in the mail
        // subject "%E2%80%93".
        if (unreserved)
            encoded << (char) b;
        else
            encoded << '%' << juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

void AboutActions::sendFeedbackMail()
{
    const auto subject = juce::String ("[TREMWICK] ") + productName + " " + productVersion
                       + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x93 Feedback / Bug report"));
    // Subject and body are encoded apart from the link's own "?", "&" and "=", or such a character
    // in the text would end a field early.
    const auto link = "mailto:" + getSupportEmailAddress() + "?subject=" + percentEncode (subject)
                    + "&body=" + percentEncode (buildBugReport (getWrapperType()));
    SystemServices::current().openMailLink (link);
    // Shown after every attempt, since the result of opening the link is not used; the copy button
    // is the way out.
    setStatus ("If your mail app does not open, choose Copy bug report.");
}

void AboutActions::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void AboutActions::resized()
{
    auto area = getLocalBounds();
    const int width = area.getWidth();
    const auto cell = [] (juce::Rectangle<int> r) { return r.reduced (2, 1); };

    aboutLabel.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 51)));

    auto firstRow = area.removeFromTop (juce::jmin (area.getHeight(), 28));
    // The second 39 percent is taken from what the first left: a width of 400 gives 156, 95 and
    // 149 pixels.
    feedbackButton.setBounds (cell (firstRow.removeFromLeft (firstRow.getWidth() * 39 / 100)));
    copyReportButton.setBounds (cell (firstRow.removeFromLeft (firstRow.getWidth() * 39 / 100)));
    copyAddressButton.setBounds (cell (firstRow));

    auto secondRow = area.removeFromTop (juce::jmin (area.getHeight(), 28));
    // Uses the full width saved at the start, because secondRow shrinks with each cut. A width not
    // divisible by four leaves up to 3 pixels free at the right.
    for (auto* button : { &manualButton, &licensesButton, &websiteButton, &supportButton })
        button->setBounds (cell (secondRow.removeFromLeft (width / 4)));

    // The status line gets what is left below the 51 and two times 28 pixels above, so it vanishes
    // at a height of 107 or less.
    statusLabel.setBounds (area);
}
}
