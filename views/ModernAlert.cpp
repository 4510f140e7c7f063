/*
 * Shows a message box on a dimming overlay across a parent component and closes it on a click,
 * Return, Escape or a timeout. showModernAlert creates the window, which from then on manages its
 * own lifetime: dismiss hides it at once and posts its deletion, and the destructor runs the
 * dismissal callback. If the parent is deleted first, the window goes with it and the callback is
 * dropped.
 */
#include "views/ModernAlert.h"

#include "views/ModernLookAndFeel.h"

void showModernAlert (juce::Component* parent, const juce::String& title, const juce::String& message, int kind,
                      std::function<void()> onDismiss)
{
    if (parent == nullptr)
        return;   // onDismiss goes out of scope uncalled

    auto* window = new ModernAlertWindow (title, message, kind, std::move (onDismiss));
    window->parent = parent;
    parent->addComponentListener (window);
    // Added hidden and shown only after it has its bounds, so it does not appear at an empty size.
    parent->addChildComponent (window);
    window->setBounds (parent->getLocalBounds());
    window->setVisible (true);
    // true also asks for keyboard focus, which Return and Escape need to reach keyPressed.
    window->toFront (true);
}

ModernAlertWindow::ModernAlertWindow (const juce::String& titleToShow, const juce::String& messageToShow, int kindToShow,
                                      std::function<void()> onDismissToCall)
    : title (titleToShow),
      message (messageToShow),
      kind (kindToShow),
      onDismiss (std::move (onDismissToCall)),
      shadow (juce::Colours::black.withAlpha (0.5f), 20, { 0, 2 })
{
    setWantsKeyboardFocus (true);
    setAlwaysOnTop (true);
    shadower = std::make_unique<juce::DropShadower> (shadow);
    shadower->setOwner (this);
    startTimer (timeoutMs);
}

ModernAlertWindow::~ModernAlertWindow()
{
    // Null after componentBeingDeleted has cleared it; there is nothing left to detach from then.
    if (auto* p = parent.getComponent())
    {
        p->removeComponentListener (this);
        // Off the parent before the callback runs, so that it finds the window as it will stay.
        p->removeChildComponent (this);
    }
    stopTimer();
    shadower.reset();

    // Skips an empty function, which is also what componentBeingDeleted leaves behind.
    if (auto callback = std::move (onDismiss))
        callback();
}

// The message length picks the size, and the overlay caps it with 20 pixels free on each side. 300
// characters ask for 600 x 400; in a 500 x 300 overlay that becomes 460 x 260 at 20, 20. Overlays
// under 40 pixels give a size of zero, not a negative one.
juce::Rectangle<int> ModernAlertWindow::boxBounds (int messageLength, juce::Rectangle<int> overlay)
{
    int width = 800, height = 600;
    if (messageLength <= 200)
        width = 400, height = 200;
    else if (messageLength <= 500)
        width = 600, height = 400;
    else if (messageLength <= 800)
        width = 700, height = 500;

    width = std::max (0, std::min (width, overlay.getWidth() - 40));
    height = std::max (0, std::min (height, overlay.getHeight() - 40));
    return { overlay.getX() + overlay.getWidth() / 2 - width / 2, overlay.getY() + overlay.getHeight() / 2 - height / 2,
             width, height };
}

juce::Rectangle<int> ModernAlertWindow::messageArea (juce::Rectangle<int> area)
{
    // Starts 20 below the title rule at 45 and leaves 40 at the bottom for the hint: a 400 x 200
    // box has 360 x 95 for text.
    return { area.getX() + 20, area.getY() + 65, std::max (0, area.getWidth() - 40), std::max (0, area.getHeight() - 105) };
}

juce::Font ModernAlertWindow::titleFont()   { return ModernLookAndFeel::themeFont (22.0f, juce::Font::bold); }
juce::Font ModernAlertWindow::messageFont() { return ModernLookAndFeel::themeFont (16.0f); }
juce::Font ModernAlertWindow::hintFont()    { return ModernLookAndFeel::themeFont (12.0f); }

juce::StringArray ModernAlertWindow::layoutMessage (const juce::Font& font, const juce::String& text, float width,
                                                    int maxLines)
{
    juce::StringArray lines;
    if (maxLines <= 0)
        return lines;

    const auto fits = [&] (const juce::String& s) { return font.getStringWidthFloat (s) <= width; };

    // Greedy word wrap; a word wider than the line is broken between characters. Stops as soon
    // as the text has more lines than the box holds, so a huge message costs no more than a full box.
    for (const auto& paragraph : juce::StringArray::fromLines (text.trimEnd()))
    {
        juce::String line;
        for (auto word : juce::StringArray::fromTokens (paragraph, " \t", {}))
        {
            // Runs of spaces or tabs yield empty tokens; skipping them collapses the run to one
            // space.
            if (word.isEmpty())
                continue;
            const auto joined = line.isEmpty() ? word : line + " " + word;
            if (fits (joined))
            {
                line = joined;
                continue;
            }
            if (line.isNotEmpty())
                lines.add (line);
            // Each pass removes at least one character, so the loop ends even when a single glyph
            // is wider than the line. If four characters fit, "abcdefghij" gives the lines "abcd"
            // and "efgh", and "ij" starts the next one.
            while (! fits (word) && word.length() > 1)
            {
                int keep = 1;
                while (keep < word.length() - 1 && fits (word.substring (0, keep + 1)))
                    ++keep;
                lines.add (word.substring (0, keep));
                word = word.substring (keep);
                // One line beyond maxLines is let through on purpose: it is how the code below
                // tells a cut message from one that fills the box exactly.
                if (lines.size() > maxLines)
                    break;
            }
            line = word;
            if (lines.size() > maxLines)
                break;
        }
        // A blank paragraph adds an empty line here, which keeps the message's own spacing.
        lines.add (line);
        if (lines.size() > maxLines)
            break;
    }

    if (lines.size() > maxLines)
    {
        lines.removeRange (maxLines, lines.size());
        const juce::String ellipsis ("...");
        auto last = lines[maxLines - 1].trimEnd();
        // Shortens the last line until the dots fit behind it; the trimming keeps a space from
        // standing before them.
        while (last.isNotEmpty() && ! fits (last + ellipsis))
            last = last.dropLastCharacters (1).trimEnd();
        lines.set (maxLines - 1, last + ellipsis);
    }
    return lines;
}

void ModernAlertWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.5f));

    // Worked out at each paint from the current bounds, which is why resized has nothing to do.
    box = boxBounds (message.length(), getLocalBounds());
    const auto border = kind == 3 ? failureBorder : ModernLookAndFeel::Palette::accent;
    const auto boxArea = box.toFloat();

    g.setColour (ModernLookAndFeel::Palette::menuBackground);
    g.fillRoundedRectangle (boxArea, 8.0f);
    g.setColour (border);
    g.drawRoundedRectangle (boxArea, 8.0f, 2.0f);

    g.setColour (juce::Colours::white);
    g.setFont (titleFont());
    g.drawText (title, box.getX() + 15, box.getY(), std::max (box.getWidth() - 30, 0), 40,
                juce::Justification::centredLeft, true);

    g.setColour (border.withAlpha (0.6f));
    g.drawLine ((float) box.getX() + 15.0f, (float) box.getY() + 45.0f, (float) box.getRight() - 15.0f,
                (float) box.getY() + 45.0f, 1.0f);

    // As many lines as the message area holds, the last one cut with an ellipsis when the
    // message is longer; never squeezed onto one line.
    const auto font = messageFont();
    const auto area = messageArea (box);
    const float lineHeight = font.getHeight();
    // The cast drops a partial line: an area 95 high with lines of 16 holds 5.
    const auto lines = layoutMessage (font, message, (float) area.getWidth(), (int) ((float) area.getHeight() / lineHeight));
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.setFont (font);
    // The lines are already wrapped to this width, so drawText is told not to add an ellipsis of
    // its own.
    for (int i = 0; i < lines.size(); ++i)
        g.drawText (lines[i], juce::Rectangle<float> ((float) area.getX(), (float) area.getY() + (float) i * lineHeight,
                                                       (float) area.getWidth(), lineHeight),
                    juce::Justification::centredLeft, false);

    const int hintHeight = std::min (35, box.getHeight());
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (hintFont());
    g.drawText (hintText, box.getX(), box.getBottom() - hintHeight, box.getWidth(), hintHeight,
                juce::Justification::centred, true);
}

void ModernAlertWindow::mouseDown (const juce::MouseEvent&) { dismiss(); }

bool ModernAlertWindow::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    // Claiming Tab stops the focus from moving to controls behind the overlay; other keys are
    // passed on.
    return code == juce::KeyPress::tabKey;
}

void ModernAlertWindow::resized() {}

void ModernAlertWindow::timerCallback() { dismiss(); }

void ModernAlertWindow::componentBeingDeleted (juce::Component& component)
{
    // The parent is going: so does the overlay, at once, and its callback never runs, since
    // whatever it would touch is being deleted too.
    component.removeComponentListener (this);
    // With both members cleared, the destructor leaves the dying parent alone and calls nothing.
    // No member may be used after the delete.
    parent = nullptr;
    onDismiss = nullptr;
    delete this;
}

void ModernAlertWindow::dismiss()
{
    // A second click or key can arrive before the posted deletion runs; the flag keeps it from
    // posting another.
    if (dismissed)
        return;
    dismissed = true;
    stopTimer();
    setVisible (false);

    // Never deleted inside its own mouse or timer callback.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ModernAlertWindow> (this)]
                                     {
                                         // The pointer is null if the window went with its parent
                                         // in the meantime, and deleting null does nothing.
                                         delete safe.getComponent();
                                     });
}
