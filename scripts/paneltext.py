#!/usr/bin/env python3
"""Reads the first line of the round's distance panel ("To pin: 367y", "To cup: 14'") from a screenshot of it.

Usage: paneltext.py PNG. The PNG is the line cut out of the screen, 110 x 14 pixels with the text's top two rows
above it; it is turned black and white by ImageMagick's convert and cut into glyphs at the blank columns. The
panel's font draws each character the same way every time, so each glyph is looked up among the glyphs of that
font below; one not found exactly is taken for the nearest of its width within three pixels, else written "?".
Prints the characters found, without the spaces.
"""
import subprocess
import sys

# Each glyph as its rows of pixels ("#" lit), 14 rows from the crop's top.
GLYPHS = [
    ("'", './#/#/#/./././././././././.'),
    ('0', '....../....../.####./#....#/#....#/#...##/#..#.#/#.#..#/##...#/#....#/#....#/.####./....../......'),
    ('1', '...../...../..#../.##../#.#../..#../..#../..#../..#../..#../..#../#####/...../.....'),
    ('2', '....../....../.####./#....#/#....#/.....#/....#./...#../..#.../.#..../#...../######/....../......'),
    ('3', '....../....../.####./#....#/#....#/.....#/..###./.....#/.....#/#....#/#....#/.####./....../......'),
    ('4', '....../....../.....#/....##/...#.#/..#..#/.#...#/#....#/######/.....#/.....#/.....#/....../......'),
    ('5', '....../....../######/#...../#...../#...../#####./.....#/.....#/.....#/#....#/.####./....../......'),
    ('6', '....../....../..###./.#..../#...../#...../#####./#....#/#....#/#....#/#....#/.####./....../......'),
    ('7', '....../....../######/.....#/.....#/....#./....#./...#../...#../..#.../..#.../..#.../....../......'),
    ('8', '....../....../.####./#....#/#....#/#....#/.####./#....#/#....#/#....#/#....#/.####./....../......'),
    ('9', '....../....../.####./#....#/#....#/#....#/#....#/.#####/.....#/.....#/....#./.###../....../......'),
    (':', './././././#/#/./././#/#/./.'),
    ('T', '............./............./......#######/.........#.../.........#.../.........#.../.........#.../.........#.../##.......#.../#####....#.../#######..#.../...#######.../....######.../......######.'),
    ('T', '............./............./......#######/.........#.../.........#.../.........#.../.........#.../.........#.../##.......#.../#####....#.../#######..#.../...#######.../.....#####.../......######.'),
    ('T', '............./............./......#######/.........#.../.........#.../.........#.../.........#.../.........#.../##.......#.../#####....#.../#######..#.../...#######.../.....#####.../.......#####.'),
    ('T', '......./......./#######/...#.../...#.../...#.../...#.../...#.../...#.../...#.../...#.../...#.../......./.......'),
    ('c', '....../....../....../....../....../.####./#....#/#...../#...../#...../#....#/.####./....../......'),
    ('i', '.../.../.#./.#./.../##./.#./.#./.#./.#./.#./###/.../...'),
    ('n', '....../....../....../....../....../#####./#....#/#....#/#....#/#....#/#....#/#....#/....../......'),
    ('o', '....../....../....../....../....../.####./#....#/#....#/#....#/#....#/#....#/.####./....../......'),
    ('p', '....../....../....../....../....../#####./#....#/#....#/#....#/#....#/#....#/#####./#...../#.....'),
    ('u', '....../....../....../....../....../#....#/#....#/#....#/#....#/#....#/#....#/.#####/....../......'),
    ('y', '....../....../....../....../....../#....#/#....#/#....#/#....#/#....#/#....#/.#####/.....#/.####.'),
]


def read_pbm(data):
    tokens = []
    for line in data.splitlines():
        tokens += line.split(b"#")[0].split()
    if tokens[0] != b"P1":
        raise ValueError("not a plain PBM")
    width, height = int(tokens[1]), int(tokens[2])
    bits = b"".join(tokens[3:])
    # PBM's 1 is black: the panel's white letters are the 0s.
    return [[bits[y * width + x] == ord("0") for x in range(width)] for y in range(height)]


def glyphs(image):
    height, width = len(image), len(image[0])
    lit = [any(image[y][x] for y in range(height)) for x in range(width)]
    x = 0
    while x < width:
        if not lit[x]:
            x += 1
            continue
        start = x
        while x < width and lit[x]:
            x += 1
        yield "/".join("".join("#" if image[y][c] else "." for c in range(start, x)) for y in range(height))


def character(glyph):
    best, distance = "?", 4
    for char, known in GLYPHS:
        if known == glyph:
            return char
        if len(known) == len(glyph):
            d = sum(a != b for a, b in zip(known, glyph))
            if d < distance:
                best, distance = char, d
    return best


def main():
    pbm = subprocess.run(["convert", sys.argv[1], "+repage", "-colorspace", "gray", "-threshold", "70%",
                          "-compress", "none", "pbm:-"], check=True, capture_output=True).stdout
    print("".join(character(g) for g in glyphs(read_pbm(pbm))))


if __name__ == "__main__":
    main()
