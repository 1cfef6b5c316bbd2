// The format language of the formatted label, and its numbers.
#include "controls/FormatString.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bytes that are not valid UTF-8 become replacement characters, so every input yields some
    // text to parse.
    const QString text = QString::fromUtf8(Fuzz::bytes(data, size));
    FormatRun defaults;
    defaults.textColour = 0x00FF00;
    const FormatString::Parsed parsed = FormatString::parse(text, defaults);
    FUZZ_CHECK(parsed.formatString.size() <= text.size());
    FUZZ_CHECK(text.contains(parsed.formatString));
    // Text with two semicolons may give three runs at most.
    FUZZ_CHECK(parsed.runs.size() <= text.count(u';') + 1);

    // Refusing the text is fine; a number that is returned must not be infinite or NaN.
    if (const auto number = FormatString::readNumber(text))
        FUZZ_CHECK(std::isfinite(*number));
    if (const auto whole = FormatString::readInteger(text, -32768, 32767))
        FUZZ_CHECK(*whole >= -32768 && *whole <= 32767);
    return 0;
}
