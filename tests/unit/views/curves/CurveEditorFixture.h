/*
 * Sets up a curve editor without a window and plays mouse gestures into its graph by calling the
 * mouse handlers directly. Tests name positions in curve units, at() converts them to graph
 * pixels, and press(), dragTo() and release() wrap them in mouse events. Edits land in the
 * fixture's own curve record, while the editor's callbacks append to a log that tests read with
 * takeLog().
 */
#pragma once

#include "views/curves/CurveEditor.h"
#include "views/curves/CurvePlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// An editor pointed at a test-owned curve record, laid out at 1000 x 300 with an editable
// 4-beat take, that logs its four callbacks.
class CurveEditorFixture : public ::testing::Test
{
protected:
    // Declared before the editor, so it is destroyed after it and the editor's pointer to it stays
    // valid.
    quimber::LiveCurves curves;
    std::unique_ptr<quimber::CurveEditor> editor;
    std::vector<std::string> log;

    void SetUp() override
    {
        editor = std::make_unique<quimber::CurveEditor>();
        editor->setLiveCurves (&curves);
        editor->setBounds (0, 0, 1000, 300);
        editor->onBeginEdit = [this] { log.push_back ("begin"); };
        editor->onCurveChanged = [this] { log.push_back ("changed"); };
        editor->onEndEdit = [this] { log.push_back ("end"); };
        editor->onEditCancelled = [this] { log.push_back ("cancelled"); };
        editor->setTakeState (true, 4.0);
    }

    quimber::CurveEditor::Graph& graph() { return editor->getGraph(); }
    quimber::Curve& active() { return curves.curves[(size_t) editor->getActiveTab()]; }

    // Rebuilt on every call, so positions follow the current tab, points and graph size.
    quimber::CurvePlot plot() { return quimber::CurvePlot::forCurve (graph().getLocalBounds().toFloat(), active()); }
    juce::Point<float> at (double x, double value) { return plot().toScreen (x, value); }

    template <typename ComponentType>
    ComponentType& child (const juce::String& id)
    {
        // The cast gives null for a missing ID and for a child of another type, so both end in the
        // exception.
        auto* c = dynamic_cast<ComponentType*> (editor->findChildWithID (id));
        if (c == nullptr)
            throw std::runtime_error (("no child " + id).toStdString());
        return *c;
    }

    juce::MouseEvent event (juce::Point<float> position, juce::ModifierKeys mods, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &graph(), &graph(), now,
                                 pressedAt, now, clicks, false);
    }

    static juce::ModifierKeys left (int extra = 0) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra); }

    void press (juce::Point<float> p, int extraMods = 0, int clicks = 1)
    {
        // Set before event() runs, because event() reads it as the mouse-down position; later
        // drags and the release reuse it.
        pressedAt = p;
        graph().mouseDown (event (p, left (extraMods), clicks));
    }
    void dragTo (juce::Point<float> p, int extraMods = 0) { graph().mouseDrag (event (p, left (extraMods))); }
    void release (juce::Point<float> p) { graph().mouseUp (event (p, juce::ModifierKeys())); }
    void doubleClick (juce::Point<float> p, int extraMods = 0) { graph().mouseDoubleClick (event (p, left (extraMods), 2)); }

    void setActivePoints (std::vector<quimber::CurvePoint> points)
    {
        // Writing to the record goes around the editor, so it has to be told to refresh.
        active().points = std::move (points);
        editor->updateControls();
    }

    // Returns the entries and leaves the log empty, so the next check sees only later callbacks.
    std::vector<std::string> takeLog() { return std::exchange (log, {}); }

    juce::Point<float> pressedAt;
};

using Log = std::vector<std::string>;
