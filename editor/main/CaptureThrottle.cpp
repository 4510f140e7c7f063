#include "editor/main/CaptureThrottle.h"

bool CaptureThrottle::allows (double nowMs) const noexcept
{
    // A clock that went backwards never blocks storing.
    return ! capturedOnce || nowMs < lastCaptureMs || nowMs - lastCaptureMs >= minimumIntervalMs;
}

void CaptureThrottle::captured (double nowMs) noexcept
{
    lastCaptureMs = nowMs;
    capturedOnce = true;
}
