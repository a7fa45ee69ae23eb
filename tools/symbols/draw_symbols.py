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


def dot(x, y, w):
    return fill(circle_path(x, y, w * 0.75))


def laptop_wide(w):
    # A wide drawing: 145 by 100.
    return [stroke("M24,12 H121 Q128,12 128,19 V74 H17 V19 Q17,12 24,12 Z", w),
            stroke(f"M{w / 2:.2f},84 H{145 - w / 2:.2f}", w * 1.2)]


def display_wide(w, chin=False):
    # 125 by 100: the screen, its stand and foot.
    x0, x1 = w / 2, 125 - w / 2
    parts = [stroke(f"M{x0 + 8:.2f},8 H{x1 - 8:.2f} Q{x1:.2f},8 {x1:.2f},16 V66 Q{x1:.2f},74 {x1 - 8:.2f},74 "
                    f"H{x0 + 8:.2f} Q{x0:.2f},74 {x0:.2f},66 V16 Q{x0:.2f},8 {x0 + 8:.2f},8 Z", w),
             stroke("M62.5,74 V92", w), stroke("M40,92 H85", w)]
    if chin:
        parts.append(stroke(f"M{x0:.2f},61 H{x1:.2f}", w))
    return parts


def desktop_wide(w):
    return display_wide(w, chin=True)


def handheld(width, radius):
    def draw(w):
        x0, y0, x1, y1 = w / 2, w / 2, width - w / 2, 100 - w / 2
        r = (x1 - x0) * radius
        body = (f"M{x0 + r:.2f},{y0:.2f} H{x1 - r:.2f} Q{x1:.2f},{y0:.2f} {x1:.2f},{y0 + r:.2f} V{y1 - r:.2f} "
                f"Q{x1:.2f},{y1:.2f} {x1 - r:.2f},{y1:.2f} H{x0 + r:.2f} Q{x0:.2f},{y1:.2f} {x0:.2f},{y1 - r:.2f} "
                f"V{y0 + r:.2f} Q{x0:.2f},{y0:.2f} {x0 + r:.2f},{y0:.2f} Z")
        return [stroke(body, w), dot(width / 2, y1 - 8, w)]
    return draw


def checkmark(w):
    return [stroke("M15,50 L42,78 L88,20", w)]


def xmark(w):
    return [stroke("M20,20 L80,80 M80,20 L20,80", w)]


def exclamationmark(w):
    return [stroke("M50,12 V62", w), dot(50, 86, w)]


def cable_connector(w):
    return [stroke("M28,30 H72 V70 H28 Z", w), stroke(f"M{w:.2f},50 H28 M72,50 H{100 - w:.2f}", w)]


def wifi(w):
    parts = []
    for r in (15, 30, 45):
        d = r * 0.7071
        parts.append(stroke(f"M{50 + d:.2f},{80 - d:.2f} A{r},{r} 0 0,0 {50 - d:.2f},{80 - d:.2f}", w))
    return parts + [dot(50, 80, w)]


def sparkles(w):
    def star(cx, cy, r):
        return (f"M{cx},{cy - r} Q{cx},{cy} {cx + r},{cy} Q{cx},{cy} {cx},{cy + r} "
                f"Q{cx},{cy} {cx - r},{cy} Q{cx},{cy} {cx},{cy - r} Z")
    return [fill(star(42, 58, 36)), fill(star(80, 20, 16))]


def bolt_fill(w):
    return [fill("M58,8 L25,56 H50 L42,92 L75,44 H50 Z")]


def exclamation_triangle(w):
    return [stroke(f"M50,{w:.2f} L{100 - w:.2f},{100 - w:.2f} H{w:.2f} Z", w), stroke("M50,38 V66", w),
            dot(50, 80, w)]


def cursor_click(w):
    arrow = "M40,34 L40,90 L53,77 L62,96 L71,92 L62,73 L80,73 Z"
    rays = "M40,8 V20 M16,18 L24,26 M8,40 H20 M64,18 L56,26"
    return [stroke(arrow, w), stroke(rays, w)]


def power(w):
    return [stroke("M30,26 A34,34 0 1,0 70,26", w), stroke("M50,10 V48", w)]


def phone_waves(w):
    phone = "M38,14 H62 Q68,14 68,20 V80 Q68,86 62,86 H38 Q32,86 32,80 V20 Q32,14 38,14 Z"
    waves = "M22,34 Q14,50 22,66 M10,26 Q-2,50 10,74 M78,34 Q86,50 78,66 M90,26 Q102,50 90,74"
    return [stroke(phone, w), stroke(waves, w)]


# Each drawing and its width in the 100-point-high box (devices are wider or narrower than square).
DRAWINGS = {
    "gearshape": (gearshape, 100), "display": (display_wide, 125), "desktopcomputer": (desktop_wide, 125),
    "laptopcomputer": (laptop_wide, 145), "ipad": (handheld(80, 0.12), 80), "iphone": (handheld(55, 0.22), 55),
    "hand.raised": (hand_raised, 100), "slider.horizontal.3": (sliders, 100), "info.circle": (info_circle, 100),
    "checkmark.circle.fill": (checkmark_circle_fill, 100),
    "exclamationmark.triangle.fill": (exclamation_triangle_fill, 100),
    "exclamationmark.triangle": (exclamation_triangle, 100), "chevron.up.chevron.down": (chevrons, 100),
    "rectangle.stack": (rectangle_stack, 100), "rectangle.split.2x1": (rectangle_split, 100),
    "accessibility": (accessibility, 100), "camera": (camera, 100), "mic": (mic, 100), "folder": (folder, 100),
    "network": (network, 100), "wifi": (wifi, 100), "cable.connector": (cable_connector, 100),
    "point.3.connected.trianglepath.dotted": (three_points, 100),
    "rectangle.inset.filled.badge.record": (screen_record, 100), "lock": (lock, 100),
    "person.crop.circle.badge.minus": (person_minus, 100), "checkmark": (checkmark, 100), "xmark": (xmark, 100),
    "exclamationmark": (exclamationmark, 100), "sparkles": (sparkles, 100), "bolt.fill": (bolt_fill, 100),
    "cursorarrow.click": (cursor_click, 100), "power": (power, 100),
    "iphone.radiowaves.left.and.right": (phone_waves, 100),
}

# The weights and scales the windows ask for. Symbol names also come from the view models (link
# badges, tips, list items, toasts), so every drawing is made in each of them.
WANTED = [("light", "medium"), ("regular", "medium"), ("semibold", "medium"), ("bold", "medium"),
          ("regular", "small"), ("regular", "large")]


def main(folder_out):
    os.makedirs(folder_out, exist_ok=True)
    baselines = {}
    for weight, scale in WANTED:
        for name, (draw, width) in DRAWINGS.items():
            factor = SCALES[scale]
            side = round(100 * factor, 2)
            body = "\n  ".join(draw(STROKES[weight]))
            svg = (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
                   f'width="{round(width * factor, 2)}" height="{side}" viewBox="0 0 {width} 100">\n  {body}\n</svg>\n')
            resource = f"{name}-{weight}-{scale}"
            with open(os.path.join(folder_out, resource + ".svg"), "w") as out:
                out.write(svg)
            baselines[resource] = round(BASELINE * factor, 2)
    with open(os.path.join(folder_out, "Symbols.json"), "w") as out:
        json.dump(dict(sorted(baselines.items())), out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/ui/resources/Symbols")
