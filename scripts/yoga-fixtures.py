#!/usr/bin/env python3
"""Turns the layout fixtures that ship with the yoga-layout package (generated JavaScript tests)
into a C++ table that tests/client/cross_controls/flexbox_fixtures_test.cpp runs through TFlexBox.

Only fixtures of what the client's layout nodes use are taken; a fixture that uses anything else
(percent or auto values, borders, measure functions, a sized layout call) is left out and
counted, so that the table never holds a case the binding cannot express.

usage: yoga-fixtures.py <folder of the package's tests/Facebook.Yoga> <output .inc>
"""
import pathlib
import re
import sys

FILES = [
    "YGFlexDirectionTest", "YGFlexWrapTest", "YGJustifyContentTest", "YGAlignItemsTest",
    "YGAlignContentTest", "YGAlignSelfTest", "YGAbsolutePositionTest", "YGDisplayTest",
    "YGMinMaxDimensionTest", "YGMarginTest", "YGPaddingTest", "YGFlexTest", "YGRoundingTest",
    "YGDimensionTest",
]

ENUMS = {
    "FLEX_DIRECTION_COLUMN": 0, "FLEX_DIRECTION_COLUMN_REVERSE": 1, "FLEX_DIRECTION_ROW": 2,
    "FLEX_DIRECTION_ROW_REVERSE": 3,
    "ALIGN_AUTO": 0, "ALIGN_FLEX_START": 1, "ALIGN_CENTER": 2, "ALIGN_FLEX_END": 3,
    "ALIGN_STRETCH": 4, "ALIGN_BASELINE": 5, "ALIGN_SPACE_BETWEEN": 6, "ALIGN_SPACE_AROUND": 7,
    "JUSTIFY_FLEX_START": 0, "JUSTIFY_CENTER": 1, "JUSTIFY_FLEX_END": 2,
    "JUSTIFY_SPACE_BETWEEN": 3, "JUSTIFY_SPACE_AROUND": 4, "JUSTIFY_SPACE_EVENLY": 5,
    "WRAP_NO_WRAP": 0, "WRAP_WRAP": 1, "WRAP_WRAP_REVERSE": 2,
    "POSITION_TYPE_RELATIVE": 0, "POSITION_TYPE_ABSOLUTE": 1,
    "DISPLAY_FLEX": 0, "DISPLAY_NONE": 1,
    "OVERFLOW_VISIBLE": 0, "OVERFLOW_HIDDEN": 1, "OVERFLOW_SCROLL": 2,
    "EDGE_LEFT": 0, "EDGE_TOP": 1, "EDGE_RIGHT": 2, "EDGE_BOTTOM": 3, "EDGE_START": 4,
    "EDGE_END": 5, "EDGE_HORIZONTAL": 6, "EDGE_VERTICAL": 7, "EDGE_ALL": 8,
    "DIRECTION_INHERIT": 0, "DIRECTION_LTR": 1, "DIRECTION_RTL": 2,
}

# Setters the binding has, by how many arguments they take (an edge first when two).
SETTERS = {
    "setFlexDirection": 1, "setFlexWrap": 1, "setJustifyContent": 1, "setAlignItems": 1,
    "setAlignContent": 1, "setAlignSelf": 1, "setPositionType": 1, "setDisplay": 1,
    "setOverflow": 1, "setFlexGrow": 1, "setFlexShrink": 1, "setFlexBasis": 1, "setWidth": 1,
    "setHeight": 1, "setMinWidth": 1, "setMaxWidth": 1, "setMinHeight": 1, "setMaxHeight": 1,
    "setMargin": 2, "setPadding": 2, "setPosition": 2,
}

CREATE = re.compile(r"^var (\w+) = Yoga\.Node\.create\(config\);$")
SET = re.compile(r"^(\w+)\.(set\w+)\((.*)\);$")
INSERT = re.compile(r"^(\w+)\.insertChild\((\w+), (\d+)\);$")
LAYOUT = re.compile(r"^root\.calculateLayout\(Yoga\.UNDEFINED, Yoga\.UNDEFINED, Yoga\.(\w+)\);$")
EXPECT = re.compile(r"^console\.assert\((-?[\d.]+) === (\w+)\.getComputed(Left|Top|Width|Height)\(\)")
IGNORED = re.compile(r"^(var config = Yoga\.Config\.create\(\);|try \{|\} finally \{|"
                     r"if \(typeof root !== \"undefined\"\) \{|root\.freeRecursive\(\);|\}|"
                     r"config\.free\(\);|)$")


class Unsupported(Exception):
    pass


def argument(text):
    text = text.strip()
    if text.startswith("Yoga."):
        name = text[len("Yoga."):]
        if name not in ENUMS:
            raise Unsupported(text)
        return str(ENUMS[name])
    if not re.fullmatch(r"-?\d+(\.\d+)?", text):
        raise Unsupported(text)  # "10%", "auto"
    return text + ("f" if "." in text else "")


def convert(name, lines):
    """The steps of one fixture as C++ initialisers, or Unsupported."""
    nodes = {}
    steps = []
    expects = {}
    for raw in lines:
        line = raw.strip()
        if m := CREATE.match(line):
            nodes[m[1]] = len(nodes)
            steps.append(f"{{A::Create, {nodes[m[1]]}}}")
        elif m := SET.match(line):
            setter = m[2]
            if setter not in SETTERS:
                raise Unsupported(setter)
            args = [argument(a) for a in m[3].split(",")]
            if len(args) != SETTERS[setter]:
                raise Unsupported(line)
            action = "A::" + setter[3:]
            if len(args) == 1:
                steps.append(f"{{{action}, {nodes[m[1]]}, 0, {args[0]}}}")
            else:
                steps.append(f"{{{action}, {nodes[m[1]]}, {args[0]}, {args[1]}}}")
        elif m := INSERT.match(line):
            steps.append(f"{{A::Insert, {nodes[m[1]]}, {nodes[m[2]]}, {m[3]}}}")
        elif m := LAYOUT.match(line):
            steps.append(f"{{A::Layout, 0, {ENUMS[m[1]]}}}")
        elif m := EXPECT.match(line):
            node = nodes[m[2]]
            key = (len(steps), node)
            if key not in expects:
                expects[key] = {}
            expects[key][m[3]] = m[1]
            if len(expects[key]) == 4:
                e = expects[key]
                steps.append(f"{{A::Expect, {node}, 0, {e['Left']}, {e['Top']}, "
                             f"{e['Width']}, {e['Height']}}}")
                del expects[key]
        elif not IGNORED.match(line):
            raise Unsupported(line)
    if expects:
        raise Unsupported("an incomplete expectation")
    return steps


def fixtures(path):
    """(name, lines) of each `it(...)` block of a generated test file."""
    name = None
    body = []
    for line in path.read_text().splitlines():
        if m := re.match(r'^it\("(\w+)", function \(\) \{$', line):
            name, body = m[1], []
        elif line == "});" and name:
            yield name, body
            name = None
        elif name:
            body.append(line)


def main():
    source, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    cases = []
    skipped = 0
    for file in FILES:
        for name, lines in fixtures(source / f"{file}.js"):
            try:
                steps = convert(name, lines)
            except Unsupported:
                skipped += 1
                continue
            cases.append(f'{{"{file}", "{name}", {{\n    ' + ",\n    ".join(steps) + "}}")
    output.write_text(
        "// Generated by scripts/yoga-fixtures.py from the yoga-layout package's layout fixtures;\n"
        f"// {len(cases)} fixtures taken, {skipped} left out (features the client never uses).\n"
        + ",\n".join(cases) + "\n")


if __name__ == "__main__":
    main()
