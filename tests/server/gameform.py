"""The score registration form as the game posts it (for tests that post without the game).

Every value but f2 is XOR'ed byte for byte with the form key (restarting at its first byte
for each value) and written as upper-case hexadecimal; the text is Windows-1252.
"""
DEFAULT_FIELD_KEY = bytes.fromhex("5A7E19C3B2640F8D")


def scramble(text, key=DEFAULT_FIELD_KEY):
    data = text.encode("cp1252")
    return "".join("%02X" % (b ^ key[i % 8]) for i, b in enumerate(data))


def build_form(login, password, score, marker=0, checksum=0, size=0, tampered=False,
               computer_id="00000000-0000-0000-0000-000000000000", key=DEFAULT_FIELD_KEY):
    if tampered:
        score = -score
    score_plus_size = (score + size) & 0xFFFFFFFF
    if score_plus_size >= 0x80000000:
        score_plus_size -= 0x100000000
    fields = [
        ("f1", login), ("f2", None), ("f3", password), ("f4", str(score)),
        ("f5", str(marker)), ("f5b", str(marker)), ("f6", "1000"),
        ("f7", "CPU INTEL PENTIUM Ver 4.10 Build 0"), ("f8", str(checksum)), ("f9", str(size)),
        ("fa", str(score) + login), ("fb", str(score_plus_size)), ("fc", computer_id),
        ("fd", "0"), ("fe", "0"), ("ff", "0"), ("fg", ""), ("fh", ""), ("fi", ""),
    ]
    return "&".join("%s=%s" % (name, "27" if value is None else scramble(value, key))
                    for name, value in fields)
