#pragma once

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace quimber::test
{
// A host that switched the C library's numbers and the C++ global locale to German decimals
// ("120,5"), for as long as this lives. active is false when the machine lacks de_DE.UTF-8
// (scripts/setup.sh generates it).
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        if (const char* current = std::setlocale (LC_NUMERIC, nullptr))
            previousC = current;
        active = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        if (! active)
            return;
        try
        {
            previousCpp = std::locale::global (std::locale ("de_DE.UTF-8"));
        }
        catch (const std::runtime_error&)
        {
            active = false;
        }
    }

    ~CommaDecimalLocale()
    {
        std::setlocale (LC_NUMERIC, previousC.c_str());
        std::locale::global (previousCpp);
    }

    bool active = false;

private:
    std::string previousC = "C";
    std::locale previousCpp = std::locale::classic();
};
} // namespace quimber::test
