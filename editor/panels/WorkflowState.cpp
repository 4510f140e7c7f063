/*
 * Turns the workflow state into a ValueTree and back. Single values become properties, and each
 * take becomes a child tagged with a slot number: -1 for the current take, 0 to 3 for the
 * variation slots. Reading fills a fresh document and hands it over only at the end, so the
 * caller's document changes completely or not at all.
 */
#include "editor/panels/WorkflowState.h"

#include "engine/records/StoredValues.h"
#include "engine/records/StrictProperties.h"
#include "engine/records/UiDocumentNames.h"

namespace quimber
{
namespace
{
struct WorkflowIds
{
    const juce::Identifier element { uidoc::workflow }, seed { uidoc::seed }, seedLock { uidoc::seedLock },
        details { uidoc::details }, pattern { uidoc::pattern }, custom { uidoc::custom }, slot { uidoc::slot };
};

const WorkflowIds& ids()
{
    // Built at the first call and then shared, so the identifiers are not created again for each
    // read or write.
    static const WorkflowIds instance;
    return instance;
}

juce::ValueTree takeChild (const RenderedTake& take, int slot, DeferredSliceLists* deferred)
{
    auto child = RenderedTake::toValueTree (take, deferred);
    child.setProperty (ids().slot, slot, nullptr);
    return child;
}
} // namespace

std::int32_t parseStoredSeed (const juce::String& text)
{
    std::int64_t value = 0;

    if (parseDecimalInt64 (text.trimStart(), value) != DecimalParse::ok)
        return 0;

    // Masking in unsigned arithmetic wraps values beyond 32 bits, negative ones included:
    // 4294967297 becomes 1.
    return (std::int32_t) (std::uint32_t) ((std::uint64_t) value & 0xffffffffu);
}

juce::ValueTree writeWorkflowDocument (const WorkflowDocument& document, DeferredSliceLists* deferred)
{
    const auto& id = ids();
    juce::ValueTree tree (id.element);
    // Stored as text, the form parseStoredSeed() takes; the reader's default is likewise the text
    // "0".
    tree.setProperty (id.seed, juce::String (document.seed), nullptr);
    tree.setProperty (id.seedLock, document.keepChoices, nullptr);
    tree.setProperty (id.details, document.advanced, nullptr);
    tree.setProperty (id.pattern, document.pattern, nullptr);
    tree.setProperty (id.custom, document.custom, nullptr);

    if (document.current != nullptr)
        tree.appendChild (takeChild (*document.current, -1, deferred), nullptr);

    // An empty slot writes no child, and the reader leaves a slot without a child null.
    for (int i = 0; i < variationSlotCount; ++i)
        if (const auto& take = document.slots[(std::size_t) i])
            tree.appendChild (takeChild (*take, i, deferred), nullptr);

    return tree;
}

bool readWorkflowDocument (const juce::ValueTree& tree, WorkflowDocument& document)
{
    const auto& id = ids();

    if (! tree.hasType (id.element))
        return false;

    WorkflowDocument read;
    read.seed = parseStoredSeed (tree.getProperty (id.seed, "0").toString());
    read.keepChoices = strictBoolOr (tree, id.seedLock, false);
    read.pattern = tree.getProperty (id.pattern, defaultStepPattern).toString();
    read.custom = strictBoolOr (tree, id.custom, false);

    for (const auto& child : tree)
    {
        // The default must lie outside -1..3. With -1 a child lacking the property would pass for
        // the current take.
        std::int32_t slot = -2;

        if (! readStrictInt (child, id.slot, -2, slot) || slot < -1 || slot >= variationSlotCount)
            continue;

        auto take = RenderedTake::fromValueTree (child, false);

        // Skipping here, before the assignment, means an unreadable child does not erase a take
        // read earlier for the same slot.
        if (take == nullptr)
            continue;

        // Children are taken in tree order, so the last readable one for a slot wins.
        if (slot < 0)
            read.current = std::move (take);
        else
            read.slots[(std::size_t) slot] = std::move (take);
    }

    document = std::move (read);
    return true;
}
} // namespace quimber
