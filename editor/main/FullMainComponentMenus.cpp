// The SET menu, the phrase menu, their commands and "Reset all settings to default".
#include "editor/main/FullMainComponent.h"

#include "editor/main/KnobTable.h"
#include "editor/main/MainMenus.h"
#include "editor/main/TransportTexts.h"
#include "platform/SystemServices.h"
#include "processor/QuimberAudioProcessor.h"
#include "release/MakerSite.h"

namespace
{
// A menu's answer reaches the window only while it still exists; a dismissal (0) does nothing.
std::function<void (int)> reportTo (FullMainComponent* window)
{
    return [safeWindow = juce::Component::SafePointer<FullMainComponent> (window)] (int result)
    {
        if (auto* w = safeWindow.getComponent())
            w->handleMenuCommand (result);
    };
}
} // namespace

// Gathers what the menu has to show at the moment it opens. Groove MIDI is offered under the same
// take test that exportGrooveMidi makes, and without a plug-in processor the processor fields keep
// their defaults.
quimber::mainmenu::MainMenuState FullMainComponent::mainMenuState() const
{
    quimber::mainmenu::MainMenuState state;
    state.midiKey = midiKey;
    state.uiScale = uiScale;
    const auto take = workflowPanel.currentTake();
    state.grooveMidiAvailable = take != nullptr && take->arrangement.isValid();
    if (auto* q = quimberProcessor())
    {
        state.hasPluginProcessor = true;
        state.autoDawHandoff = q->isAutoDawHandoff();
    }
    return state;
}

void FullMainComponent::showMainMenu()
{
    quimber::mainmenu::buildMainMenu (mainMenuState(), &menuLookAndFeel)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton), reportTo (this));
}

void FullMainComponent::showCurveShapesDialog()
{
    // Answers go to the same handler as those of the main menu, so the item ids of both menus must
    // not overlap.
    quimber::mainmenu::buildPhraseMenu (eventCurves)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&workflowPanel.curvesButton), reportTo (this));
}

// Takes the answers of both menus, and resetAllSettings also sends a command through it. The id is
// decoded into a kind with its values first, so the switch does not depend on how ids are
// numbered.
void FullMainComponent::handleMenuCommand (int itemId)
{
    using Kind = quimber::mainmenu::MenuCommand::Kind;
    const auto command = quimber::mainmenu::decodeMenuCommand (itemId);
    const auto curve = (size_t) command.curve;

    switch (command.kind)
    {
        case Kind::none:
            return;
        case Kind::showHelpTab:
            helpOverlay.showTab (command.value);
            break;
        case Kind::copySupportInfo:
        {
            auto& services = SystemServices::current();
            services.copyTextToClipboard (quimber::mainmenu::supportInfoText (services.getOperatingSystemName()));
            break;
        }
        case Kind::reset:
            resetAllSettings();
            break;
        case Kind::visitSite:
            SystemServices::current().openWebPage (tremwick::release::getMakerSiteAddress());
            break;
        case Kind::toggleAutoDawHandoff:
            if (auto* q = quimberProcessor())
                q->setAutoDawHandoff (! q->isAutoDawHandoff());
            break;
        case Kind::exportGrooveMidi:
            exportGrooveMidi();
            break;
        case Kind::showPhraseMenu:
            showCurveShapesDialog();
            break;
        case Kind::setUiSize:
            setInterfaceSize (command.value);
            break;
        case Kind::setMidiKey:
            midiKey = command.value;
            updateDragState(); // the MIDI drag file is written again with the new note
            break;
        case Kind::setPhraseShape:
            // A new shape starts at half strength, whatever amount the curve had.
            eventCurves.curveMode[curve] = command.value;
            eventCurves.curveAmount[curve] = 0.5f;
            break;
        case Kind::setPhraseAmount:
            // The menu counts in percent and the curve in fractions: 75 becomes 0.75.
            eventCurves.curveAmount[curve] = (float) command.value / 100.0f;
            break;
        case Kind::setPhraseBars:
            eventCurves.phraseBars = command.value;
            break;
    }

    // After the switch, so the new phrase values are in place when the regeneration is scheduled.
    if (command.changesPhrase())
        scheduleRegenerationAfterChange();
}

void FullMainComponent::setInterfaceSize (int percent)
{
    // At 150 percent the scale is 1.5, and the logical 1080 x 870 becomes 1620 x 1305. Without a
    // parent editor only the stored scale changes.
    uiScale = (float) percent / 100.0f;
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->setSize (juce::roundToInt (logicalWidth * (double) uiScale), juce::roundToInt (logicalHeight * (double) uiScale));
    if (auto* q = quimberProcessor())
        q->captureEditorState();
}

// Brings the window, the processor and the engine back to their defaults in one pass. The order
// matters: the empty controls tree is applied first, and the explicit values after it have the
// last word.
void FullMainComponent::resetAllSettings()
{
    applyControlsTree (juce::ValueTree()); // phrase presets, ranges, gains and detection back to defaults

    autoRegenerateOnChange = false;
    autoRegenerateAtMs = 0.0;
    hostSyncEnabled = true;
    midiTriggerEnabled = false;
    // These toggles change silently, because their fields are set above and the processor is told
    // directly below.
    autoRemixToggle.setToggleState (false, juce::dontSendNotification);
    hostSyncToggle.setToggleState (true, juce::dontSendNotification);
    midiTriggerToggle.setToggleState (false, juce::dontSendNotification);
    dawModeToggle.setToggleState (false, juce::dontSendNotification);

    if (auto* q = quimberProcessor())
    {
        q->setAutoDawHandoff (true);
        q->setDawMode (false);
        q->setPreviewPlaying (false);
        q->setHostSync (true);
        q->setMidiEnabled (false);
        q->setParameterFromEditor ("gain", 1.0f);
        q->setParameterFromEditor ("bpm", 120.0f);
    }

    bpm = 120.0f;
    tempoEditor.setText (transport::tempoText (bpm), false);
    updateTempoTooltip();

    // These two do notify, and synchronously, so their handlers have finished before the next
    // step.
    workflowPanel.keepChoicesToggle.setToggleState (false, juce::sendNotificationSync);
    workflowPanel.advancedToggle.setToggleState (false, juce::sendNotificationSync);

    // Goes through the menu's own command, so the window is resized and the editor state captured
    // just as if 100 percent had been picked.
    handleMenuCommand (quimber::mainmenu::uiSizeBase + 100);

    // Each knob through its own handler, so the engine follows.
    for (int index : { quimber::sliceShapeKnob, quimber::spreadKnob, quimber::fillsKnob, quimber::swingKnob,
                       quimber::timingMinKnob, quimber::timingMaxKnob, quimber::silenceKnob, quimber::sensitivityKnob,
                       quimber::varietyAKnob, quimber::varietyBKnob })
        knob (index)->setValue (quimber::knobTable()[(size_t) index].initial, juce::sendNotificationSync);

    styleBox.setSelectedId (1, juce::sendNotificationSync);
    // Called explicitly because a combo box already on id 1 sends no change, and the style would
    // otherwise not be applied again.
    useSelectedStyle();

    // Set last, so it replaces any status text left by the steps above.
    statusLabel.setText ("Generation controls reset. Sources and saved takes kept.", juce::dontSendNotification);
}
