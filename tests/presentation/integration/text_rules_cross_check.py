#!/usr/bin/env python3
"""Checks the listening-port field's rule and the settings metrics' character counting (printed by
the dump program given as the only argument) against independent implementations: Python's
unicodedata for the white space the field trims, Python's own integers for the number (no overflow
at any length), and the regex module's extended grapheme clusters (\\X) for the characters. Exits 77
(skipped) when the regex module is not installed."""
import random
import subprocess
import sys
import unicodedata

try:
    import regex
except ImportError:
    print("python3-regex is not installed; skipping the text rules cross-check")
    sys.exit(77)


def is_blank(ch):
    return unicodedata.category(ch) in ("Zs", "Zl", "Zp") or 0x09 <= ord(ch) <= 0x0D or ord(ch) == 0x85


def port_verdict(text):
    start, end = 0, len(text)
    while start < end and is_blank(text[start]):
        start += 1
    while end > start and is_blank(text[end - 1]):
        end -= 1
    rest = text[start:end]
    if not rest:
        return "automatic"
    if any(ch not in "0123456789" for ch in rest):
        return "invalid"
    number = int(rest)
    return f"fixed {number}" if 1024 <= number <= 65535 else "invalid"


def grapheme_count(text):
    return len(regex.findall(r"\X", text))


BLANKS = [chr(c) for c in range(0x110000) if not (0xD800 <= c <= 0xDFFF) and is_blank(chr(c))]
DIGITS = list("0123456789")
# Digits that are not ASCII: full-width, Arabic-Indic, Devanagari, mathematical bold.
OTHER_DIGITS = ["\uff10", "\uff18", "\u0660", "\u0968", "\U0001d7ce"]
# Pieces whose grapheme clustering is stable across recent Unicode versions (Indic conjuncts, a
# virama between consonants, are not: Unicode 15.1 joined them, and the two sides may differ).
CLUSTER_PIECES = ["e\u0301", "\u1100\u1161\u11a8", "\U0001f1e9\U0001f1ea", "\U0001f469\u200d\U0001f4bb",
                  "\U0001f44d\U0001f3fd", "\r\n", "\u0915\u093f", "a", "\u2318", "\u2325", "\u00e9", "\u200b",
                  "\ufeff", " ", "\t", "\u0308", "\u3000", "\U0001f600"]
NOT_BLANK_LOOKALIKES = ["\u200b", "\u2060", "\ufeff", "\u180e"]


def cases():
    fixed = ["", " ", "\t\n\r", "8080", " 8080 ", "\n8080\n", "+8080", "-8080", "08080", "0000001024",
             "1023", "1024", "65535", "65536", "0", "80", "8 080", "8,080", "8080a", "\uff18\uff10\uff18\uff10",
             "1" * 30, "9" * 400, "0" * 50 + "5900", "\u00a08080\u2029", "\u20288080\u0085", "\u30008080\u3000",
             "\u200b8080", "8080\ufeff", "\u180e8080"]
    rng = random.Random(56)
    for _ in range(3000):
        parts = []
        for _ in range(rng.randint(0, 3)):
            parts.append(rng.choice(BLANKS))
        kind = rng.random()
        if kind < 0.5:
            parts.append("".join(rng.choice(DIGITS) for _ in range(rng.randint(1, 25))))
        elif kind < 0.7:
            digits = [rng.choice(DIGITS) for _ in range(rng.randint(1, 6))]
            digits.insert(rng.randint(0, len(digits)), rng.choice(OTHER_DIGITS + BLANKS + ["+", "-", "."]))
            parts.append("".join(digits))
        else:
            parts.append("".join(rng.choice(CLUSTER_PIECES + NOT_BLANK_LOOKALIKES) for _ in range(rng.randint(0, 8))))
        for _ in range(rng.randint(0, 3)):
            parts.append(rng.choice(BLANKS))
        fixed.append("".join(parts))
    return fixed


def main():
    texts = cases()
    lines = "".join(text.encode("utf-8").hex() + "\n" for text in texts)
    output = subprocess.run([sys.argv[1]], input=lines, check=True, capture_output=True, text=True).stdout
    results = output.splitlines()
    if len(results) != len(texts):
        print(f"the dump printed {len(results)} lines for {len(texts)} texts")
        return 1
    failures = 0
    for text, result in zip(texts, results):
        _, verdict, count = result.split("\t")
        want_verdict, want_count = port_verdict(text), grapheme_count(text)
        if verdict != want_verdict or int(count) != want_count:
            failures += 1
            if failures <= 20:
                print(f"{text!r}: port {verdict!r} (expected {want_verdict!r}), characters {count} (expected {want_count})")
    print(f"{len(texts)} texts, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
