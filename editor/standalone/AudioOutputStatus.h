#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Whether the audio output that the window's sound goes to runs. Inside a host the host owns the
// output and nobody is asked; the stand-alone app installs the status of its own device.
// Message thread only.
class AudioOutputStatus
{
public:
    virtual ~AudioOutputStatus() = default;
    virtual bool isOutputRunning() const = 0;

    // The status the window of this processor asks: the installed one when the processor runs in
    // the stand-alone app, none inside a host.
    static AudioOutputStatus* forProcessor (const juce::AudioProcessor&);

    // Installs a status for as long as it lives.
    class ScopedInstall
    {
    public:
        explicit ScopedInstall (AudioOutputStatus&);
        ~ScopedInstall();

    private:
        AudioOutputStatus* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedInstall)
    };
};

// The output of a device manager: it runs when the manager's device plays into at least one
// output channel. No manager, no device (none there, or it did not open) and a stopped device
// do not run.
class DeviceOutputStatus final : public AudioOutputStatus
{
public:
    void setDeviceManager (juce::AudioDeviceManager* m) { manager = m; }
    bool isOutputRunning() const override;

private:
    juce::AudioDeviceManager* manager = nullptr;
};
