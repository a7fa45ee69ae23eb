#!/usr/bin/env python3
"""Compares the catalogue's number formats and plural categories (printed by the dump program given
as the only argument) with Babel, an independent implementation of the same CLDR data. Exits 77
(skipped) when Babel is not installed."""
import subprocess
import sys
from decimal import Decimal

try:
    from babel import Locale
    from babel.numbers import format_decimal
except ImportError:
    print("python3-babel is not installed; skipping the CLDR cross-check")
    sys.exit(77)

PATTERNS = {(0, 0): "#,##0", (0, 1): "#,##0.#", (1, 1): "#,##0.0"}


def expected(kind, locale, value, *rest):
    if kind == "decimal":
        low, high = int(rest[0]), int(rest[1])
        # Rounded half to even from the double's shortest decimal form (0.05, not 0.05000000000000000277),
        # as ICU rounds it and as a reader sees the number.
        return format_decimal(Decimal(repr(float(value))), format=PATTERNS[(low, high)], locale=locale)
    if kind == "integer":
        return format_decimal(int(value), locale=locale)
    if kind == "plural":
        return Locale.parse(locale).plural_form(int(value))
    raise ValueError(kind)


def main():
    output = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    failures = 0
    cases = 0
    for line in output.splitlines():
        fields = line.split("\t")
        kind, locale, value = fields[0], fields[1], fields[2]
        actual = fields[-1]
        want = expected(kind, locale, value, *fields[3:-1])
        cases += 1
        if actual != want:
            failures += 1
            print(f"MISMATCH {kind} {locale} {value} {fields[3:-1]}: catalogue {actual!r}, CLDR {want!r}")
    print(f"{cases} cases, {failures} mismatches")
    return 1 if failures or cases == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
