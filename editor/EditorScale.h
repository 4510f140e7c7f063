#pragma once

// The editor's fixed logical size, the host sizes it accepts, and how the content scales.
namespace quimber::editorsize
{
constexpr int logicalWidth = 1080;
constexpr int logicalHeight = 870;
constexpr int minWidth = 864; // 0.8 of the logical size
constexpr int minHeight = 696;
constexpr int maxWidth = 1620; // 1.5 of the logical size
constexpr int maxHeight = 1305;
constexpr double aspectRatio = 1.2413793103448276; // 1080 / 870

// The uniform scale of the logical content inside a host window of this size: the smaller of
// the two axis factors, so the content always fits and the rest stays empty. 0 for an empty size.
float scaleForHostSize (int width, int height) noexcept;
} // namespace quimber::editorsize
