"""The program's settings files read as a user's editor would see them."""


def ini_sections(path):
    with open(path, "rb") as f:
        text = f.read()
    assert b"\r\n" in text, "settings file lines end with CR LF"
    sections = {}
    current = None
    for raw in text.split(b"\r\n"):
        line = raw.strip()
        if line.startswith(b"[") and line.endswith(b"]"):
            current = line[1:-1].decode("latin-1").lower()
            assert current not in sections, "section [%s] appears twice" % current
            sections[current] = {}
        elif b"=" in line and current is not None:
            key, value = line.split(b"=", 1)
            sections[current].setdefault(key.strip().decode("latin-1").lower(), value.strip())
    return sections
