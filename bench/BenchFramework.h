#pragma once

namespace benchframework
{
// Starts the framework's GUI side once for the rest of the run and never shuts it down: a
// shutdown left to the exit handlers would run after the framework's own statics are gone
// (its list of objects deleted at shutdown among them) and corrupt the heap.
void keepGuiForTheRun();
} // namespace benchframework
