#include "editor/EditorScale.h"
#include "editor/QuimberAudioProcessorEditor.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace quimber::editorsize;

namespace
{
FullMainComponent* findMainComponent (juce::Component& editor)
{
    for (auto* c : editor.getChildren())
        if (auto* main = dynamic_cast<FullMainComponent*> (c))
            return main;
    return nullptr;
}
} // namespace

TEST (EditorScale, TakesTheSmallerAxisFactor)
{
    struct Case { int w, h; float scale; };
    const Case cases[] = {
        { 1080, 870, 1.0f },   // logical size
        { 1620, 1305, 1.5f },  // largest host size
        { 864, 696, 0.8f },    // smallest host size
        { 1620, 870, 1.0f },   // too wide: the height decides, the rest stays empty
        { 1080, 1305, 1.0f },  // too tall: the width decides
        { 1350, 870, 1.0f },
        { 972, 870, 0.9f },
        { 2160, 1740, 2.0f },  // the function itself does not clamp
        { 0, 0, 0.0f },
        { -10, 500, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (scaleForHostSize (c.w, c.h), c.scale, 1e-6f) << c.w << " x " << c.h;

    EXPECT_DOUBLE_EQ (aspectRatio, 1080.0 / 870.0);
    EXPECT_EQ (minWidth * 10, logicalWidth * 8);
    EXPECT_EQ (minHeight * 10, logicalHeight * 8);
    EXPECT_EQ (maxWidth * 10, logicalWidth * 15);
    EXPECT_EQ (maxHeight * 10, logicalHeight * 15);
}

struct EditorShell : ::testing::Test
{
    QuimberAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
};

TEST_F (EditorShell, OpensAtTheLogicalSizeResizableWithinLimitsAndAspect)
{
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), logicalWidth);
    EXPECT_EQ (editor->getHeight(), logicalHeight);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), minWidth);
    EXPECT_EQ (constrainer->getMinimumHeight(), minHeight);
    EXPECT_EQ (constrainer->getMaximumWidth(), maxWidth);
    EXPECT_EQ (constrainer->getMaximumHeight(), maxHeight);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), aspectRatio);

    // What a host asks for is brought inside the limits at the fixed aspect ratio.
    struct Case { int w, h; };
    for (auto c : { Case { 3000, 3000 }, Case { 500, 400 }, Case { 1300, 870 }, Case { 1000, 1000 } })
    {
        editor->setBoundsConstrained ({ 0, 0, c.w, c.h });
        const auto w = editor->getWidth(), h = editor->getHeight();
        EXPECT_GE (w, minWidth);
        EXPECT_LE (w, maxWidth);
        EXPECT_GE (h, minHeight);
        EXPECT_LE (h, maxHeight);
        EXPECT_NEAR ((double) w / h, aspectRatio, 0.005) << c.w << " x " << c.h << " gave " << w << " x " << h;
    }
}

TEST_F (EditorShell, MainComponentKeepsItsLogicalBoundsAndScalesUniformly)
{
    auto* main = findMainComponent (*editor);
    ASSERT_NE (main, nullptr);

    struct Case { int w, h; float scale; };
    for (auto c : { Case { 1620, 1305, 1.5f }, Case { 864, 696, 0.8f }, Case { 1620, 870, 1.0f }, Case { 900, 1305, 900.0f / 1080.0f },
                    Case { 1080, 870, 1.0f } })
    {
        editor->setSize (c.w, c.h);
        EXPECT_EQ (main->getBounds(), juce::Rectangle<int> (0, 0, logicalWidth, logicalHeight));
        EXPECT_EQ (main->getTransform(), juce::AffineTransform::scale (c.scale)) << c.w << " x " << c.h;

        // In the editor the content starts at the top left and fits inside the host window.
        const auto shown = main->getBoundsInParent();
        EXPECT_EQ (shown.getPosition(), juce::Point<int>());
        EXPECT_LE (shown.getRight(), c.w);
        EXPECT_LE (shown.getBottom(), c.h);
        EXPECT_TRUE (shown.getWidth() >= c.w - 1 || shown.getHeight() >= c.h - 1) << "one axis is filled";
    }

    editor->setSize (0, 0); // an empty host size keeps the last usable scale
    EXPECT_EQ (main->getTransform(), juce::AffineTransform::scale (1.0f));
}

TEST_F (EditorShell, ReminderLiesAboveTheMainComponentAndStaysHidden)
{
    // The card is the topmost child but for the framework's always-on-top corner resizer.
    tremwick::release::Reminder* reminder = nullptr;
    for (auto* c : editor->getChildren())
        if (! c->isAlwaysOnTop())
            reminder = dynamic_cast<tremwick::release::Reminder*> (c);
    ASSERT_NE (reminder, nullptr);
    EXPECT_FALSE (reminder->isVisible());
    const auto& children = editor->getChildren();
    EXPECT_LT (children.indexOf (findMainComponent (*editor)), children.indexOf (reminder));
}

TEST_F (EditorShell, AttachesToTheProcessorAndDetachesOnClose)
{
    EXPECT_TRUE (ProcessorTestAccess::editorAttached (processor).load());
    editor.reset();
    EXPECT_FALSE (ProcessorTestAccess::editorAttached (processor).load());

    // A second window attaches again, and the processor keeps working after both are gone.
    editor.reset (processor.createEditor());
    EXPECT_TRUE (ProcessorTestAccess::editorAttached (processor).load());
    editor.reset();
    EXPECT_FALSE (ProcessorTestAccess::editorAttached (processor).load());
    processor.captureEditorState();
}
