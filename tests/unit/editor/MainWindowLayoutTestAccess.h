/*
 * Gives the layout tests a window's inner state and finds its components by name. A name is first
 * looked up in a fixed table of members, then searched for as a component ID through the whole
 * tree of children.
 */
#pragma once

#include "editor/main/FullMainComponent.h"

#include <map>

// Reaches the window's members that carry no component ID.
struct MainWindowLayoutTestAccess
{
    // Held by reference, so the window must outlive this object, and writing through the accessors
    // changes the window itself.
    FullMainComponent& w;

    bool& curvesPanelShown() { return w.curvesPanelShown; }
    bool laidOutCustomPattern() const { return w.laidOutCustomPattern; }
    const std::array<juce::Rectangle<int>, 6>& panelAreas() const { return w.panelAreas; }
    quimber::WorkflowPanel& panel() { return w.workflowPanel; }
    juce::Label& fillsCaption() { return w.fillsLabel; }
    void setReady (bool r) { w.ready = r; }

    // The component a table row names: its component ID, or one of the names below.
    juce::Component* find (const juce::String& name)
    {
        // Looked up before the component IDs, so a name listed here wins over an equal ID.
        const std::map<juce::String, juce::Component*> unnamed {
            { "style-label", &w.styleLabel },
            { "source-info-0", &w.sourceInfoLabels[0] },
            { "source-info-1", &w.sourceInfoLabels[1] },
            { "take-info", &w.takeInfoLabel },
            { "workflow-panel", &w.workflowPanel },
            { "workflow-details", &w.workflowPanel.detailsLabel },
            { "curve-editor", &w.curveEditor },
            { "label-timing-min", &w.timingMinLabel },
            { "label-timing-max", &w.timingMaxLabel },
            { "label-silence", &w.silenceLabel },
            { "label-sensitivity", &w.sensitivityLabel },
            { "label-variety-a", &w.varietyALabel },
            { "label-variety-b", &w.varietyBLabel },
        };
        if (auto it = unnamed.find (name); it != unnamed.end())
            return it->second;
        return findById (w, name);
    }

    static juce::Component* findById (juce::Component& root, const juce::String& id)
    {
        // Goes depth first and compares a child before its own children, so a repeated ID gives
        // the first match in that order.
        for (auto* c : root.getChildren())
        {
            if (c->getComponentID() == id)
                return c;
            if (auto* found = findById (*c, id))
                return found;
        }
        return nullptr;
    }
};
