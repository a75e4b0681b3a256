"""RUMOR.DAT: 66-byte oneliners (a length byte and 65 characters), no header."""
from dravelon.records import pstring

ONELINER_SIZE = 66


def oneliner(text, fill=b"\0"):
    return pstring(65, text, fill=fill)


def write_rumors(board, texts_or_records):
    data = b"".join(r if isinstance(r, (bytes, bytearray)) and len(r) == ONELINER_SIZE else oneliner(r)
                    for r in texts_or_records)
    with open(board.path("DATA", "RUMOR.DAT"), "wb") as f:
        f.write(data)
    return data


def read_rumors(board):
    with open(board.path("DATA", "RUMOR.DAT"), "rb") as f:
        data = f.read()
    return [data[k:k + ONELINER_SIZE] for k in range(0, len(data) - ONELINER_SIZE + 1, ONELINER_SIZE)]


def text_of(record):
    return record[1:1 + min(record[0], 65)]


DEMO = [
    "|CWelcome |Wto the board!",
    "Call back tomorrow, the |Ynew games|w are in",
    "|B*** |WSysop is |Rout|W fishing |B***",
    "Who left the modem on?",
    "|MHappy |Gholidays |Yeveryone",
    "File points are back: upload more!",
    "|K-- |wquiet night on the node |K--",
    "The echo areas are up again",
    "|RRemember: |Wno warez",
    "First caller of the day wins nothing",
    "|GGreen |gis |Ggood",
    "Bye for now |C:)",
]


def generate(board, scale, rng):
    texts = list(DEMO)
    if scale == "bench":
        texts = [rng.choice(DEMO) for _ in range(5000)]
    write_rumors(board, texts)
