/*
 * Routes file drags to one replaceable performer: a plain global pointer that overrides swap, with
 * a lazily built framework performer when it is null.
 */
#include "platform/ExternalDragPerformer.h"

namespace
{
class FrameworkDragPerformer final : public ExternalDragPerformer
{
public:
    bool performDrag (const juce::StringArray& paths, juce::Component* source,
                      std::function<void()> onFinished) override
    {
        // The false withholds permission to move: the drop target may only copy the files.
        return juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, source, std::move (onFinished));
    }
};

ExternalDragPerformer* installedPerformer = nullptr;
}

ExternalDragPerformer& ExternalDragPerformer::current()
{
    static FrameworkDragPerformer framework;
    return installedPerformer != nullptr ? *installedPerformer : framework;
}

ExternalDragPerformer::ScopedOverride::ScopedOverride (ExternalDragPerformer& performer)
    : previous (installedPerformer)
{
    installedPerformer = &performer;
}

ExternalDragPerformer::ScopedOverride::~ScopedOverride()
{
    // Overrides must end in reverse order of creation, or a destroyed performer could be
    // reinstated.
    installedPerformer = previous;
}
