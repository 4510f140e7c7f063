#pragma once

// The names of the UI state document "QuimberFullState": the window writes it, the processor keeps
// it in its state chunk and reads it for headless regeneration and the performance assets. Both
// sides take every element and attribute name from here, so that neither can drift from the other.
// Names ending in "Prefix" are followed by an index ("sourceSnap0", "rangeStart1", "curveMode3").
namespace quimber::uidoc
{
// The root element and its children, in write order.
constexpr const char* root = "QuimberFullState";
constexpr const char* controls = "Controls";
constexpr const char* workflow = "CreativeWorkflow";
constexpr const char* liveEngine = "LiveEngine";

// Root attributes, in write order.
constexpr const char* schemaVersion = "schemaVersion";
constexpr const char* uiScale = "uiScale";
constexpr const char* midiKey = "midiKey";
constexpr const char* sourceSnapPrefix = "sourceSnap";
constexpr const char* selectedEvents = "selectedEvents";
constexpr const char* currentBpm = "currentBPM";
constexpr const char* sample1Normalized = "sample1Normalized";
constexpr const char* sample2Normalized = "sample2Normalized";
constexpr const char* hostSyncEnabled = "hostSyncEnabled";
constexpr const char* midiTriggerEnabled = "midiTriggerEnabled";
constexpr const char* autoRegenerateOnChange = "autoRegenerateOnChange";
constexpr const char* sampleAPath = "sampleAPath";
constexpr const char* sampleBPath = "sampleBPath";
constexpr const char* sourceKey = "sourceKey";
constexpr const char* sampleAHash = "sampleAHash"; // the content hash of the file in "sampleAPath"
constexpr const char* sampleBHash = "sampleBHash";
constexpr const char* lastRemixPath = "lastRemixPath";
constexpr const char* renderWav = "renderWav";

// Root attributes of documents older than the "Controls" child; read only to build one.
constexpr const char* legacyPattern = "selectedPattern";
constexpr const char* legacyGroove = "grooveValue";
constexpr const char* legacySpread = "spreadValue";
constexpr const char* legacyFills = "fillsValue";                         // fraction
constexpr const char* legacyTimingMin = "timingMinValue";
constexpr const char* legacyTimingMax = "timingMaxValue";
constexpr const char* legacySilence = "silenceProbabilityValue";
constexpr const char* legacySensitivity = "transientSensitivityValue";    // fraction

// "Controls" attributes, in write order (also stored in every take).
constexpr const char* bpm = "bpm";
constexpr const char* phraseBars = "phraseBars";
constexpr const char* curveModePrefix = "curveMode";
constexpr const char* curveAmountPrefix = "curveAmount";
constexpr const char* preset = "preset";
constexpr const char* custom = "custom";
constexpr const char* steps = "steps";
constexpr const char* groove = "groove";
constexpr const char* spread = "spread";
constexpr const char* fills = "fills";
constexpr const char* swing = "swing";
constexpr const char* timingMin = "timingMin";   // also on a take's "LiveCurves"
constexpr const char* timingMax = "timingMax";   // also on a take's "LiveCurves"
constexpr const char* silence = "silence";
constexpr const char* sensitivity = "sensitivity";
constexpr const char* varietyA = "varietyA";
constexpr const char* varietyB = "varietyB";
constexpr const char* rangeStartPrefix = "rangeStart";
constexpr const char* rangeEndPrefix = "rangeEnd";
constexpr const char* sourceGainPrefix = "sourceGain";

// "Controls" children, in write order: the phrase curves, then each source's removed slice
// positions (a "Source" child with its "index", 0 or 1, for each).
constexpr const char* eventCurves = "EventCurves";
constexpr const char* rangeDetection = "RangeDetection";
constexpr const char* detectionSource = "Source";
constexpr const char* detectionIndex = "index";

// "CreativeWorkflow" attributes; its "Take" children carry "slot" (-1 the current take, 0..3 V1-V4).
constexpr const char* seed = "seed";
constexpr const char* seedLock = "seedLock";
constexpr const char* details = "details";
constexpr const char* pattern = "pattern";
constexpr const char* slot = "slot";

// A take's live curves (the element and its timing range).
constexpr const char* liveCurves = "LiveCurves";

constexpr int currentSchemaVersion = 2;
} // namespace quimber::uidoc
