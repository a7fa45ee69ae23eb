#!/usr/bin/env python3
"""Draws the program's own symbol images as SVG files, one per symbol name, weight and scale that
the windows use, each for a symbol size of 100 points, and writes the table of their baselines
(distance from the image's bottom edge to the text baseline, in points at that size).

Run it from the repository's root after changing a drawing:
    python3 tools/symbols/draw_symbols.py src/ui/resources/Symbols
The images are black on transparent: the windows tint them.
"""
import json
import os
import sys

STROKES = {"light": 5.0, "regular": 7.0, "semibold": 9.0, "bold": 11.0}
SCALES = {"small": 0.8, "medium": 1.0, "large": 1.25}
# Where the text baseline crosses a glyph drawn in the 0..100 box: glyphs hang a little below it,
# as letters with descenders do.
BASELINE = 14.0


def circle_path(cx, cy, r):
    return f"M{cx - r},{cy} a{r},{r} 0 1,0 {2 * r},0 a{r},{r} 0 1,0 {-2 * r},0 Z"


def rect_path(x0, y0, x1, y1):
    return f"M{x0},{y0} H{x1} V{y1} H{x0} Z"


def stroke(d, w, cap="round"):
    return f'<path d="{d}" fill="none" stroke="#000" stroke-width="{w}" stroke-linecap="{cap}" stroke-linejoin="round"/>'


def fill(d, rule="nonzero"):
    return f'<path d="{d}" fill="#000" fill-rule="{rule}"/>'


def gearshape(w):
    parts = [stroke(circle_path(50, 50, 27), w), stroke(circle_path(50, 50, 9), w)]
    import math
    for i in range(8):
        a = i * math.pi / 4
        x0, y0 = 50 + 30 * math.cos(a), 50 + 30 * math.sin(a)
        x1, y1 = 50 + 42 * math.cos(a), 50 + 42 * math.sin(a)
        parts.append(stroke(f"M{x0:.2f},{y0:.2f} L{x1:.2f},{y1:.2f}", w * 1.6, "butt"))
    return parts


def display(w):
    return [stroke("M14,16 H86 Q92,16 92,22 V64 Q92,70 86,70 H14 Q8,70 8,64 V22 Q8,16 14,16 Z", w),
            stroke("M50,72 V84", w), stroke("M32,86 H68", w)]


def laptop(w):
    return [stroke("M24,22 H76 Q82,22 82,28 V66 H18 V28 Q18,22 24,22 Z", w), stroke("M6,76 H94", w * 1.3)]


def hand_raised(w):
    fingers = [stroke(f"M{x},{top} V54", w) for x, top in ((32, 26), (44, 16), (56, 18), (68, 28))]
    palm = stroke("M32,54 V64 Q32,88 54,88 Q72,88 76,70 L84,48", w)
    return fingers + [palm]


def sliders(w):
    parts = []
    for y, knob in ((24, 66), (50, 34), (76, 58)):
        parts.append(stroke(f"M10,{y} H90", w))
        parts.append(fill(circle_path(knob, y, 9)))
    return parts


def info_circle(w):
    return [stroke(circle_path(50, 50, 40), w), fill(circle_path(50, 30, w * 0.9)), stroke("M50,44 V72", w * 1.2)]


def checkmark_circle_fill(w):
    tick = "M30,52 L44,66 L72,36 L66,30 L44,54 L36,46 Z"
    return [fill(circle_path(50, 50, 42) + " " + tick, "evenodd")]


def exclamation_triangle_fill(w):
    outline = "M50,8 Q54,8 56,12 L94,82 Q96,90 88,90 H12 Q4,90 6,82 L44,12 Q46,8 50,8 Z"
    mark = "M46,34 H54 L52,64 H48 Z " + circle_path(50, 75, 5)
    return [fill(outline + " " + mark, "evenodd")]


def chevrons(w):
    return [stroke("M30,40 L50,20 L70,40", w), stroke("M30,60 L50,80 L70,60", w)]


def rectangle_stack(w):
    return [stroke("M22,14 H78", w), stroke("M14,26 H86", w),
            stroke("M14,38 H86 Q90,38 90,42 V82 Q90,86 86,86 H14 Q10,86 10,82 V42 Q10,38 14,38 Z", w)]


def rectangle_split(w):
    return [stroke("M14,20 H86 Q92,20 92,26 V74 Q92,80 86,80 H14 Q8,80 8,74 V26 Q8,20 14,20 Z", w),
            stroke("M50,20 V80", w)]


def accessibility(w):
    return [stroke(circle_path(50, 50, 42), w), fill(circle_path(50, 28, 7)),
            stroke("M26,40 Q50,46 74,40", w), stroke("M50,44 V60 L38,78 M50,60 L62,78", w)]


def camera(w):
    return [stroke("M12,30 H62 Q68,30 68,36 V64 Q68,70 62,70 H12 Q6,70 6,64 V36 Q6,30 12,30 Z", w),
            stroke("M68,44 L92,32 V68 L68,56", w)]


def mic(w):
    return [stroke("M40,22 Q40,10 50,10 Q60,10 60,22 V48 Q60,60 50,60 Q40,60 40,48 Z", w),
            stroke("M26,46 Q26,72 50,72 Q74,72 74,46", w), stroke("M50,72 V88", w), stroke("M36,90 H64", w)]


def folder(w):
    return [stroke("M8,28 Q8,20 16,20 H38 L46,30 H84 Q92,30 92,38 V76 Q92,84 84,84 H16 Q8,84 8,76 Z", w),
            stroke("M8,42 H92", w)]


def network(w):
    return [stroke(circle_path(50, 50, 40), w), stroke("M50,10 Q26,50 50,90 Q74,50 50,10", w),
            stroke("M12,38 H88 M12,62 H88", w)]


def three_points(w):
    return [stroke("M50,18 L18,78", w, "butt"), stroke("M50,18 L82,78", w, "butt"),
            stroke("M24,80 H76", w * 0.8, "butt") .replace('stroke-linejoin', 'stroke-dasharray="6,7" stroke-linejoin'),
            fill(circle_path(50, 18, 11)), fill(circle_path(18, 80, 11)), fill(circle_path(82, 80, 11))]


def screen_record(w):
    return [stroke("M12,14 H80 Q86,14 86,20 V60 M12,14 Q6,14 6,20 V68 Q6,74 12,74 H54", w),
            fill(rect_path(16, 24, 76, 60)), fill(circle_path(78, 78, 16))]


def lock(w):
    return [stroke("M34,44 V30 Q34,14 50,14 Q66,14 66,30 V44", w),
            fill("M24,42 H76 Q82,42 82,48 V84 Q82,90 76,90 H24 Q18,90 18,84 V48 Q18,42 24,42 Z")]


def person_minus(w):
    return [stroke(circle_path(44, 50, 38), w), fill(circle_path(44, 40, 12)),
            stroke("M22,76 Q44,52 66,76", w),
            fill(circle_path(80, 78, 16) + " " + rect_path(71, 75, 89, 81), "evenodd")]


DRAWINGS = {
    "gearshape": gearshape, "display": display, "laptopcomputer": laptop, "hand.raised": hand_raised,
    "slider.horizontal.3": sliders, "info.circle": info_circle, "checkmark.circle.fill": checkmark_circle_fill,
    "exclamationmark.triangle.fill": exclamation_triangle_fill, "chevron.up.chevron.down": chevrons,
    "rectangle.stack": rectangle_stack, "rectangle.split.2x1": rectangle_split, "accessibility": accessibility,
    "camera": camera, "mic": mic, "folder": folder, "network": network,
    "point.3.connected.trianglepath.dotted": three_points, "rectangle.inset.filled.badge.record": screen_record,
    "lock": lock, "person.crop.circle.badge.minus": person_minus,
}

# The weight and scale each symbol is asked for by the windows.
WANTED = [
    ("regular", "large", ["gearshape", "display", "hand.raised", "slider.horizontal.3", "info.circle"]),
    ("regular", "medium", ["checkmark.circle.fill", "exclamationmark.triangle.fill", "rectangle.stack",
                           "rectangle.split.2x1", "accessibility", "camera", "mic", "folder", "network",
                           "point.3.connected.trianglepath.dotted", "rectangle.inset.filled.badge.record",
                           "lock", "person.crop.circle.badge.minus", "display"]),
    ("bold", "medium", ["chevron.up.chevron.down"]),
    ("light", "medium", ["laptopcomputer", "display"]),
]


def main(folder_out):
    os.makedirs(folder_out, exist_ok=True)
    baselines = {}
    for weight, scale, names in WANTED:
        for name in names:
            factor = SCALES[scale]
            side = round(100 * factor, 2)
            body = "\n  ".join(DRAWINGS[name](STROKES[weight]))
            svg = (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
                   f'width="{side}" height="{side}" viewBox="0 0 100 100">\n  {body}\n</svg>\n')
            resource = f"{name}-{weight}-{scale}"
            with open(os.path.join(folder_out, resource + ".svg"), "w") as out:
                out.write(svg)
            baselines[resource] = round(BASELINE * factor, 2)
    with open(os.path.join(folder_out, "Symbols.json"), "w") as out:
        json.dump(dict(sorted(baselines.items())), out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/ui/resources/Symbols")
