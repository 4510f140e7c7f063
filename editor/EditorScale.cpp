/*
 * Fits the fixed logical layout into a host window: 1620 x 870 gives min(1.0, 1.5) = 1.0.
 */
#include "editor/EditorScale.h"

#include <algorithm>

namespace quimber::editorsize
{
float scaleForHostSize (int width, int height) noexcept
{
    const float s = std::min ((float) height / (float) logicalHeight, (float) width / (float) logicalWidth);
    return s > 0.0f ? s : 0.0f;
}
} // namespace quimber::editorsize
