// The stand-alone app: the framework's window and audio holder, started with settings that are
// never written over when they could not be read, and with its audio output reported to the window.
// Every orderly end (the close button, a quit request, SIGINT, SIGTERM, SIGHUP when its terminal
// closes) saves the session first.
#include "editor/standalone/AudioOutputStatus.h"
#include "editor/standalone/StandaloneSettings.h"
#include "platform/QuitSignals.h"
#include "views/ModernLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace
{
class StandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // First: from here on SIGINT, SIGTERM and SIGHUP take the orderly way out, which saves the
        // session. The framework's own SIGINT handler quits without saving it, and SIGTERM or
        // SIGHUP (the terminal closed) would kill.
        quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

        const auto options = standalone::settingsOptions();
        auto opening = standalone::openSettings (options.getDefaultFile(), options, juce::Time::getCurrentTime());
        settings = std::move (opening.settings);

        // The app's own window, dialogs and alerts in the plug-in window's face.
        ModernLookAndFeel::makeThemeFaceTheDefault();
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings.get(), false);
        outputStatus.setDeviceManager (&mainWindow->getDeviceManager());
        mainWindow->setVisible (true);

        if (opening.message.isNotEmpty())
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (standalone::unreadableSettingsTitle)
                                              .withMessage (opening.message)
                                              .withButton ("OK")
                                              .withAssociatedComponent (mainWindow.get()),
                                          nullptr);
    }

    void shutdown() override
    {
        outputStatus.setDeviceManager (nullptr);
        mainWindow = nullptr;
        if (settings != nullptr)
            settings->saveIfNeeded();
        settings = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // The window's editor asks the installed status; it is installed before any window exists.
    DeviceOutputStatus outputStatus;
    AudioOutputStatus::ScopedInstall outputStatusInstalled { outputStatus };
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<QuitSignals> quitSignals;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
