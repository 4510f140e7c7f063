/*
 * Checks that tempo text is read and written alike whatever the C locale. expectTable runs each
 * table row through both readers and then tries the formatter. One test calls it under the locale
 * the program runs in, the other again after switching to one with a comma decimal, so a
 * dependence on the locale breaks only the second.
 */
#include "editor/main/TempoText.h"
#include "editor/main/TransportTexts.h"
#include "tests/unit/common/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
struct Case
{
    const char* text;
    // An empty optional means that reader must refuse the text. Both limits are accepted: 60 and
    // 200 pass, 59.99 and 200.01 are refused rather than clamped.
    std::optional<double> field, dialog;
};

// The cases both readers meet: the field takes the leading number, the dialog the whole text.
const Case cases[] = {
    { "120", 120.0, 120.0 },
    { "120.5", 120.5, 120.5 },
    { "120.04", 120.04, 120.04 },
    { "60", 60.0, 60.0 },
    { "200", 200.0, 200.0 },
    { "59.99", std::nullopt, std::nullopt },
    { "200.01", std::nullopt, std::nullopt },
    { "250", std::nullopt, std::nullopt },
    { "-120", std::nullopt, std::nullopt },
    { "+120", 120.0, 120.0 },
    { "1.2e2", 120.0, 120.0 },
    { "  98.5  ", 98.5, 98.5 },
    { "98.5\t", 98.5, 98.5 },
    { "98.5 bpm", 98.5, std::nullopt },
    { "98.5x", 98.5, std::nullopt },
    { "98 5", 98.0, std::nullopt },
    { "120,5", 120.0, std::nullopt },
    { "", std::nullopt, std::nullopt },
    { "   ", std::nullopt, std::nullopt },
    { "bpm", std::nullopt, std::nullopt },
    { ".", std::nullopt, std::nullopt },
    { "+-120", std::nullopt, std::nullopt },
    { "--120", std::nullopt, std::nullopt },
    { "inf", std::nullopt, std::nullopt },
    { "nan", std::nullopt, std::nullopt },
    { "1e400", std::nullopt, std::nullopt },
};

void expectTable()
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("\"") + c.text + "\"");
        const auto field = tempotext::readField (c.text);
        const auto dialog = tempotext::readDialog (c.text);
        // ASSERT leaves the function on a mismatch, so the dereferences below are reached only
        // when the result and the expectation agree on having a value.
        ASSERT_EQ (field.has_value(), c.field.has_value());
        ASSERT_EQ (dialog.has_value(), c.dialog.has_value());
        if (c.field)
        {
            EXPECT_DOUBLE_EQ (*field, *c.field);
        }
        if (c.dialog)
        {
            EXPECT_DOUBLE_EQ (*dialog, *c.dialog);
        }
    }

    EXPECT_EQ (transport::tempoText (120.0), "120.0");
    EXPECT_EQ (transport::tempoText (120.04), "120.0");
    EXPECT_EQ (transport::tempoText (98.26), "98.3");
    EXPECT_EQ (transport::tempoText (60.0), "60.0");
    EXPECT_EQ (transport::tempoText (300.5), "300.5"); // a host tempo is shown unclamped
    // Rounding carries into the whole number, and the one decimal stays even when it is zero.
    EXPECT_EQ (transport::tempoText (174.96), "175.0");
}

} // namespace

TEST (TempoText, ReadsAndFormatsByTable)
{
    expectTable();
}

TEST (TempoText, ReadsTheSameUnderACommaDecimalLocale)
{
    // A named object, so it lives until the closing brace, past the second run of the table.
    quimber::test::CommaDecimalLocale german;
    ASSERT_TRUE (german.active) << "the de_DE.UTF-8 locale is missing; scripts/setup.sh generates it";

    // The locale really changes the C library's reading: a parse through strtod alone would refuse "120.5".
    ASSERT_STREQ (std::localeconv()->decimal_point, ",");
    char* end = nullptr;
    const char* text = "120.5";
    EXPECT_EQ (std::strtod (text, &end), 120.0);
    EXPECT_EQ (*end, '.');
    EXPECT_EQ (juce::String (120.5, 1), "120,5"); // and so does the framework's own formatting

    transport::StatusState status;
    // 120.5 is exact in a float, so only the decimal sign can change the text.
    status.bpm = 120.5f;
    EXPECT_TRUE (transport::statusLineText (status).startsWith ("120.5 BPM / "));

    expectTable();
}
