/*
 * Keeps one shared pointer to the current output status, which scoped installs swap and put back,
 * and answers from a device manager whether its device is playing into an enabled output.
 */
#include "editor/standalone/AudioOutputStatus.h"

namespace
{
AudioOutputStatus* installed = nullptr;
}

AudioOutputStatus* AudioOutputStatus::forProcessor (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone ? installed : nullptr;
}

AudioOutputStatus::ScopedInstall::ScopedInstall (AudioOutputStatus& status) : previous (installed)
{
    installed = &status;
}

AudioOutputStatus::ScopedInstall::~ScopedInstall()
{
    // Nested installs must end in reverse order, or this puts back a stale pointer.
    installed = previous;
}

bool DeviceOutputStatus::isOutputRunning() const
{
    auto* device = manager != nullptr ? manager->getCurrentAudioDevice() : nullptr;
    return device != nullptr && device->isOpen() && device->isPlaying()
           && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
}
