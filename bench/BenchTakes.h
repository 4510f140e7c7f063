#pragma once

#include "engine/records/RenderedTake.h"

// A 4-bar take at 48 kHz and 120 BPM (8 s, 384,000 frames): 64 events, one per sixteenth, each
// ringing one to two sixteenths with a decaying noise hit of its own, mixed into a 24-bit WAV.
quimber::RenderedTake benchFourBarTake();
