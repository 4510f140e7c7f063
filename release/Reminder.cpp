/*
 * Shows a support card in the lower right corner of a plug-in editor and records the user's
 * answer. The card listens to both the editor and its top-level window, and their callbacks lead
 * to updateVisibility, which acts only when the editor comes on screen or leaves it. On arrival a
 * SupportStateStore decides whether the card is due; on leaving, the card and the store go away
 * without an answer. The four buttons all end in respond, which records the answer before it gives
 * up the store's visible lock.
 */
#include "release/Reminder.h"

#include "platform/SystemServices.h"
#include "release/MakerDataFolder.h"
#include "release/MakerSite.h"

namespace tremwick::release
{
Reminder::Reminder()
{
    setTitle ("Support TREMWICK");
    // Neither the card nor its buttons take the keyboard, so showing or clicking it does not pull
    // key presses away from what had the focus.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    dismissButton.setTitle ("Dismiss support reminder");
    dismissButton.setTooltip ("Not now");

    // The two flags are disable and openSupportPage. Closing with the dismiss button counts the
    // same as "not now".
    supportButton.onClick = [this] { respond (false, true); };
    notNowButton.onClick = [this] { respond (false, false); };
    dismissButton.onClick = [this] { respond (false, false); };
    dontShowButton.onClick = [this] { respond (true, false); };

    for (auto* button : { &supportButton, &notNowButton, &dontShowButton, &dismissButton })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }
    setVisible (false);
}

Reminder::~Reminder()
{
    // Both components may outlive the card and would otherwise call a destroyed listener.
    if (topLevel != nullptr)
        topLevel->removeComponentListener (this);
    if (editor != nullptr)
        editor->removeComponentListener (this);
}

void Reminder::attachToEditor (juce::AudioProcessorEditor& newEditor)
{
    if (editor != nullptr && editor.getComponent() != &newEditor)
        editor->removeComponentListener (this);

    editor = &newEditor;
    setVisible (false);
    newEditor.addChildComponent (this);
    newEditor.addComponentListener (this);
    // The window is followed and the card placed before visibility is decided, so it already has
    // its bounds when it appears.
    followTopLevelComponent();
    placeInEditor();
    updateVisibility();
}

void Reminder::placeInEditor()
{
    if (editor == nullptr)
        return;
    // At most 418 by 104 with a margin of 14: an 800 by 600 editor puts the card at 368, 482. An
    // editor 300 wide narrows it to 272, and one under 28 gives 0, not a negative size.
    const int w = juce::jmin (juce::jmax (0, editor->getWidth() - 28), 418);
    const int h = juce::jmin (juce::jmax (0, editor->getHeight() - 28), 104);
    setBounds (editor->getWidth() - 14 - w, editor->getHeight() - 14 - h, w, h);
}

void Reminder::followTopLevelComponent()
{
    juce::Component* top = nullptr;
    // Moving or hiding the window leaves the editor's own bounds and flag unchanged, so the window
    // is watched too. When the editor is itself the top level, it stays null, as the editor is
    // already listened to.
    if (editor != nullptr)
        if (auto* t = editor->getTopLevelComponent(); t != editor.getComponent())
            top = t;

    if (top == topLevel.getComponent())
        return;
    if (topLevel != nullptr)
        topLevel->removeComponentListener (this);
    topLevel = top;
    if (top != nullptr)
        top->addComponentListener (this);
}

void Reminder::updateVisibility()
{
    if (editor == nullptr)
        return;

    // Touching any one display is enough; an editor showing in a window that lies outside all of
    // them does not count.
    bool onScreen = false;
    if (editor->isShowing() && editor->getPeer() != nullptr)
    {
        const auto bounds = editor->getScreenBounds();
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            onScreen = onScreen || display.totalArea.intersects (bounds);
    }

    // Moves and resizes call this often; only a change goes further, so the store is asked once
    // per appearance.
    if (onScreen == eligible)
        return;
    eligible = onScreen;

    if (! eligible)
    {
        // Closing the card this way leaves the schedule alone: it shows again next time.
        setVisible (false);
        store.reset();
        return;
    }

    const auto& processor = editor->processor;
    // No card without a known plug-in format, during offline rendering or without a page to open.
    // As eligible is already set, this is not checked again until the editor has left the screen
    // and come back.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined || processor.isNonRealtime()
        || getSupportPageAddress().isEmpty())
        return;

    store = std::make_unique<SupportStateStore> (getMakerDataFolder ("Shared", {}));
    if (store->tryShow (juce::Time::currentTimeMillis()))
    {
        // An earlier failed save may have left "Could not save" on the button.
        dontShowButton.setButtonText ("Don't show again");
        setVisible (true);
        toFront (false);
    }
}

void Reminder::respond (bool disable, bool openSupportPage)
{
    bool updated = false;
    if (store != nullptr && store->holdsVisibleLock())
        updated = store->recordAnswer (juce::Time::currentTimeMillis(), disable);

    // Only a "don't show again" that failed to save keeps the card open; for the other answers it
    // closes even when nothing was recorded.
    if (! updated && disable)
    {
        // The card stays up, so that the choice is not silently lost.
        dontShowButton.setButtonText ("Could not save");
        return;
    }

    if (store != nullptr)
        store->releaseVisibleLock();
    setVisible (false);

    if (openSupportPage)
        SystemServices::current().openWebPage (getSupportPageAddress());
}

void Reminder::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The card's place is relative to the editor, so a mere move needs no new layout, but it can
    // carry the window on or off a display.
    if (&component == editor.getComponent() && wasResized)
        placeInEditor();
    updateVisibility();
}

void Reminder::componentVisibilityChanged (juce::Component&)
{
    updateVisibility();
}

void Reminder::componentParentHierarchyChanged (juce::Component&)
{
    // A new parent can mean a new window, so the listener is moved before visibility is judged.
    followTopLevelComponent();
    updateVisibility();
}

void Reminder::resized()
{
    const int w = getWidth(), h = getHeight();
    auto inner = getLocalBounds().reduced (10);
    const int innerWidth = juce::jmax (0, w - 20);

    const int closeWidth = juce::jmin (innerWidth, 28);
    const int closeHeight = juce::jmin (juce::jmax (0, h - 20), 24);
    dismissButton.setBounds (inner.getRight() - closeWidth, inner.getY(), closeWidth, closeHeight);

    auto row = inner.removeFromBottom (juce::jmin (inner.getHeight(), 28));
    // At the full width of 418 the inner 398 pixels split into 171, 90 and 137; the last button
    // takes the rounding remainder.
    const int supportWidth = innerWidth * 43 / 100;
    const int notNowWidth = (innerWidth - supportWidth) * 40 / 100;
    supportButton.setBounds (row.removeFromLeft (supportWidth).reduced (2, 0));
    notNowButton.setBounds (row.removeFromLeft (notNowWidth).reduced (2, 0));
    dontShowButton.setBounds (row.reduced (2, 0));
}

void Reminder::paint (juce::Graphics& g)
{
    auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // Text and outline are white, so a light background from the look and feel is darkened first.
    if (background.getBrightness() > 0.36f)
        background = background.darker (1.6f);

    const auto w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it within the
    // bounds.
    const juce::Rectangle<float> card (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    g.setColour (background);
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.drawRoundedRectangle (card, 8.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.setFont (13.0f);
    // The text ends at 378 on a full-width card, just short of the dismiss button at 380, and its
    // 48 pixels of height stop above the button row.
    g.drawFittedText (cardText,
                      { 12, 12, juce::jmax (0, getWidth() - 52), juce::jmin (juce::jmax (0, getHeight() - 24), 48) },
                      juce::Justification::centredLeft, 3);
}
}
