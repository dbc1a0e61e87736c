"""Readers of the plate probe's lines (tests/e2e/plate_capture_probe.cpp)."""
import json


def plate(lines):
    """The camera filter's clean_plate_path, from the "plate <path> mode <n>" line."""
    for line in lines:
        if line.startswith("plate ") and " mode " in line:
            return line[len("plate "):].rsplit(" mode ", 1)[0]
    return None


def index_entries(lines):
    """The entries of the camera's stored plate index; None without an index line."""
    for line in lines:
        if line.startswith("index "):
            text = line[len("index "):]
            return json.loads(text).get("entries", []) if text else []
    return None
