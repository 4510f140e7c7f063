// Included first in every project source by scripts/windows-check.sh, whose compiles define
// _SSIZE_T_DEFINED so that MinGW's headers leave out their global ssize_t. MSVC has none (it is a
// POSIX type): the framework declares its own inside namespace juce there, as here.
#pragma once
namespace juce
{
using ssize_t = long long;
}
