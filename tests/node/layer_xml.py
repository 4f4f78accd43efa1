#!/usr/bin/env python3
"""Lists an XML file as ElementTree reads it: one line per element in
document order, indented two spaces per level, the tag and then every
attribute as name=value in the order the file gives them."""
import sys
import xml.etree.ElementTree as ElementTree


def walk(element, depth):
    attributes = " ".join(f"{k}={v}" for k, v in element.attrib.items())
    print(("  " * depth + element.tag + " " + attributes).rstrip())
    for child in element:
        walk(child, depth + 1)


walk(ElementTree.parse(sys.argv[1]).getroot(), 0)
