#pragma once

#include "editor/panels/WorkflowPattern.h"
#include "editor/panels/WorkflowSlots.h"

#include <array>
#include <cstdint>
#include <memory>

// The "CreativeWorkflow" element of the UI state: seed, switches, step pattern, the current
// take and the filled variation slots.
namespace quimber
{
struct WorkflowDocument
{
    std::int32_t seed = 0;
    bool keepChoices = false;
    bool advanced = false;           // written, never read back
    juce::String pattern { defaultStepPattern };
    bool custom = false;
    std::shared_ptr<RenderedTake> current;
    std::array<std::shared_ptr<RenderedTake>, variationSlotCount> slots;
};

// With deferred, the takes' slice lists are left for the document's writer (see RenderedTake).
juce::ValueTree writeWorkflowDocument (const WorkflowDocument& document, DeferredSliceLists* deferred = nullptr);

// False (document untouched) unless the tree is a "CreativeWorkflow" element. The pattern is
// returned as stored, valid or not. "Take" children that do not read as a take, or whose
// "slot" is missing or outside -1..3, are skipped; a later current take replaces an earlier one.
bool readWorkflowDocument (const juce::ValueTree& tree, WorkflowDocument& document);

// Seeds are 32-bit: the leading decimal integer of the text after any white space (signed or
// unsigned, read in 64 bits) keeps its low 32 bits, so "3000000000" and "-1294967296" are the same
// seed; text without digits, or digits past 64 bits, give 0.
std::int32_t parseStoredSeed (const juce::String& text);
} // namespace quimber
