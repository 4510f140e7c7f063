#include "editor/QuimberAudioProcessorEditor.h"

#include "editor/EditorScale.h"
#include "editor/standalone/AudioOutputStatus.h"
#include "processor/QuimberAudioProcessor.h"

using namespace quimber::editorsize;

QuimberAudioProcessorEditor::QuimberAudioProcessorEditor (QuimberAudioProcessor& p)
    : juce::AudioProcessorEditor (p), pluginProcessor (p)
{
    mainComponent = std::make_unique<FullMainComponent>();
    mainComponent->attachProcessor (&p);
    mainComponent->setAudioOutputStatus (AudioOutputStatus::forProcessor (p));
    pluginProcessor.setMainComponent (mainComponent.get());
    addAndMakeVisible (*mainComponent);

    setSize (logicalWidth, logicalHeight);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    getConstrainer()->setFixedAspectRatio (aspectRatio);

    supportReminder.attachToEditor (*this); // last: the card lies above the main component
}

QuimberAudioProcessorEditor::~QuimberAudioProcessorEditor()
{
    // The processor first brings the component to rest: drag reverted, live render finished,
    // state handed over.
    pluginProcessor.setMainComponent (nullptr);
    mainComponent.reset();
}

void QuimberAudioProcessorEditor::paint (juce::Graphics&) {}

void QuimberAudioProcessorEditor::resized()
{
    if (mainComponent == nullptr)
        return;

    mainComponent->cancelPendingDrags();
    const float s = scaleForHostSize (getWidth(), getHeight());
    if (s > 0.0f) // an empty host size keeps the last scale: a zero scale has no inverse
        mainComponent->setTransform (juce::AffineTransform::scale (s));
    mainComponent->setBounds (0, 0, logicalWidth, logicalHeight);
}
