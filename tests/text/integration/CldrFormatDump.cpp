// Prints the catalogue's number formats and plural categories, one case a line, for
// cldr_cross_check.py to compare with an independent CLDR implementation:
//   decimal <locale> <value> <min> <max> <text>
//   integer <locale> <value> <text>
//   plural <locale> <value> <category>
#include "text/IcuText.h"

#include <cstdint>
#include <cstdio>

int main() {
    const char* const numberLocales[] = {"en", "de", "fr"};
    const double decimals[] = {0, 0.04, 0.05, 0.15, 0.25, 2.5, 9.96, 12.6, 999.4, 999.5, 1234.5, 1234567.891, 2.0};
    const struct {
        int min;
        int max;
    } ranges[] = {{0, 0}, {0, 1}, {1, 1}};
    const std::int64_t integers[] = {0, 7, 999, 1000, 12345, 1234567, -9876543, 9223372036854775807LL};
    for (const char* locale : numberLocales) {
        for (double value : decimals) {
            for (const auto& range : ranges) {
                std::printf("decimal\t%s\t%.17g\t%d\t%d\t%s\n", locale, value, range.min, range.max,
                            ov::icutext::decimal(value, range.min, range.max, locale).c_str());
            }
        }
        for (std::int64_t value : integers) {
            std::printf("integer\t%s\t%lld\t%s\n", locale, static_cast<long long>(value),
                        ov::icutext::integer(value, locale).c_str());
        }
    }
    const char* const pluralLocales[] = {"en", "ru", "pl", "ar", "fr", "de"};
    for (const char* locale : pluralLocales) {
        for (std::int64_t value = 0; value <= 125; ++value) {
            std::printf("plural\t%s\t%lld\t%s\n", locale, static_cast<long long>(value),
                        ov::icutext::pluralCategory(value, locale).c_str());
        }
        for (std::int64_t value : {1000LL, 1001LL, 1000000LL, 1000001LL}) {
            std::printf("plural\t%s\t%lld\t%s\n", locale, static_cast<long long>(value),
                        ov::icutext::pluralCategory(value, locale).c_str());
        }
    }
    return 0;
}
