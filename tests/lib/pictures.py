"""Pictures of the X display: the terminal's place found by its blue title row."""
import os
import subprocess

from waits import wait_steady


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6", fields[0]
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def find_terminal(path):
    """Top, height and left of the first blue row that runs across the terminal, and its width."""
    width, height, pixels = read_ppm(path)

    def blue(x, y):
        i = (y * width + x) * 3
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        return b >= 100 and r < 60 and g < 60

    def span(y):
        xs = [x for x in range(0, width, 2) if blue(x, y)]
        return (xs[0], xs[-1] + 2) if len(xs) > 100 else None

    top = None
    for y in range(height):
        found = span(y)
        if found and found[1] - found[0] > 400:
            if top is None:
                top, row = y, found
        elif top is not None:
            # The title row is blue from the first column to the last.
            return top, y - top, row[0], row[1] - row[0]
    return None


def locate_terminal(xshot, env, shot, seconds=60):
    """(top, row height, left, run) of the terminal's title row on the display, once shown and
    in the same place on the pictures of half a second (the window laid out); None when it
    did not come. The last picture is left at `shot`."""
    def look():
        subprocess.run([xshot, shot], env=env, timeout=30)
        return find_terminal(shot)
    return wait_steady(look, seconds)


def locate_board_list(xshot, env, work, seconds=60):
    """locate_terminal for the board list, which must come."""
    found = locate_terminal(xshot, env, os.path.join(work, "shot.ppm"), seconds)
    if not found:
        raise AssertionError("the board list's title row is not on the display")
    return found
