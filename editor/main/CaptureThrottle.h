#pragma once

// Limits how often the timer stores the UI state while it keeps changing (a host tempo ramp, a
// knob drag): the first change is stored at once, later ones at most every minimumIntervalMs.
// The caller keeps its change test pending while refused, so the last change is stored on the
// first tick the throttle allows.
class CaptureThrottle
{
public:
    static constexpr double minimumIntervalMs = 250.0;

    bool allows (double nowMs) const noexcept;
    void captured (double nowMs) noexcept;

private:
    double lastCaptureMs = 0.0;
    bool capturedOnce = false;
};
