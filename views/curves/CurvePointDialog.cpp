/*
 * Builds the point window and runs it without blocking. showCurvePointDialog stores the window in
 * the editor and returns; the callback later reads the fields, deletes the window and hands the
 * text to applyPointEntry, which decides whether it still applies.
 */
#include "views/curves/CurvePointDialog.h"

namespace quimber
{
std::unique_ptr<juce::AlertWindow> createCurvePointDialog (double x, double value, bool timing, TimingRange range,
                                                           juce::Component* associatedComponent)
{
    auto dialog = std::make_unique<juce::AlertWindow> ("Curve point", "Enter the position in percent of the loop and the curve value.",
                                                       juce::MessageBoxIconType::NoIcon, associatedComponent);
    // Rounded to three decimals: x 0.123456 shows as 12.346, and Apply reads that text back.
    dialog->addTextEditor ("x", juce::String (x * 100.0, 3), "Position (%)");
    dialog->addTextEditor ("y", juce::String (curveValueToDisplay (value, timing, range), 3), timing ? "Value (ms)" : "Value (%)");
    dialog->addButton ("Apply", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}

void showCurvePointDialog (CurveEditor::Graph& graph, int pointIndex)
{
    auto& editor = graph.getEditor();
    const auto& curve = editor.activeCurve();
    if (pointIndex < 0 || pointIndex >= (int) curve.points.size())
        return;

    const auto point = curve.points[(size_t) pointIndex];
    auto dialog = createCurvePointDialog (point.x, point.y, editor.isTimingTab(), editor.getTimingRange(), &graph);
    // The window isn't a child of the graph, so it wouldn't inherit the graph's look.
    dialog->setLookAndFeel (&graph.getLookAndFeel());

    // One dialog at a time; a replaced one is cancelled by its deletion.
    editor.pointDialog = std::move (dialog);
    const auto serial = ++editor.pointDialogSerial;
    const auto context = graph.makeEditContext (pointIndex);

    // The last argument is false because editor.pointDialog owns the window; deleting it on
    // dismissal too would free it twice.
    editor.pointDialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create ([safeGraph = juce::Component::SafePointer<CurveEditor::Graph> (&graph), serial, context] (int result) {
            if (safeGraph == nullptr)
                return;

            auto& owner = safeGraph->getEditor();
            // A replaced window's callback finds a newer serial here and leaves the current window
            // alone.
            if (owner.pointDialogSerial != serial || owner.pointDialog == nullptr)
                return;

            // Copied out first because reset destroys the fields.
            const auto xText = owner.pointDialog->getTextEditorContents ("x");
            const auto yText = owner.pointDialog->getTextEditorContents ("y");
            owner.pointDialog.reset();

            if (result == 1)
                safeGraph->applyPointEntry (context, xText, yText);
        }),
        false);
}
} // namespace quimber
