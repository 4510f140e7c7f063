/*
 * Rethrows the exception in flight to recover its message, then logs it.
 */
#include "processor/CaughtExceptions.h"

#include <juce_core/juce_core.h>

#include <exception>

void logCaughtException (const char* where) noexcept
{
    try
    {
        juce::String what = "unknown exception";
        try
        {
            // With no exception being handled, this ends the process through std::terminate.
            throw;
        }
        catch (const std::exception& e)
        {
            what = e.what();
        }
        catch (...)
        {
        }
        // A throw while building or writing this line is swallowed below.
        juce::Logger::writeToLog (juce::String ("Ostrel: ") + where + " failed and changed nothing: " + what);
    }
    catch (...)
    {
    }
}
