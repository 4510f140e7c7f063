#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The system's dialogs for choosing a file to open or a file name to save under, asynchronous.
// The framework's dialogs serve by default; tests install a fake that answers at once.
class FileChoosers
{
public:
    virtual ~FileChoosers() = default;

    struct Request
    {
        juce::String title;
        juce::File start;            // a folder to start in, or a file whose folder and name are offered
        juce::String patterns;       // wildcards separated by ';' or ',' ("*.wav;*.aif"); empty: every file
        int extraFlags = 0;          // further juce::FileBrowserComponent flags for the mode
        bool useNativeDialog = true; // the operating system's dialog where there is one
        bool treatPackagesAsFolders = false;
    };

    // The chosen file, or an empty file when the user cancelled.
    using Callback = std::function<void (const juce::File&)>;

    // An open dialog. Destroying it closes the dialog, and its callback is then never called.
    class Dialog
    {
    public:
        virtual ~Dialog() = default;
    };

    // Open: one existing file. Save: a file name, with a warning before an existing file is
    // overwritten. The callback runs once, later, on the message thread (never from inside these
    // calls), and only while the dialog object lives; it may destroy that object.
    virtual std::unique_ptr<Dialog> openFile (const Request&, Callback) = 0;
    virtual std::unique_ptr<Dialog> saveFile (const Request&, Callback) = 0;

    static constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    static constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting;

    // The choosers in use: the installed ones, else the framework's.
    static FileChoosers& current();
    static FileChoosers& framework();

    // Replaces the choosers for as long as it lives (tests).
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (FileChoosers& choosers);
        ~ScopedOverride();

    private:
        FileChoosers* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };
};
