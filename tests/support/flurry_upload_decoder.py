#!/usr/bin/env python3
"""Reads an analytics upload message (the file named by the first argument) and prints it
as JSON: the header fields and every session with its events, errors and impressions.
Written apart from the encoder, from the message layout alone, so a test can check the
encoder's structure against it. Exits with status 1 when the bytes do not parse or bytes
are left over."""
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.offset = 0

    def take(self, n):
        if self.offset + n > len(self.data):
            raise ValueError("message ends at byte %d, %d more wanted" % (len(self.data), n))
        piece = self.data[self.offset:self.offset + n]
        self.offset += n
        return piece

    def unpack(self, fmt):
        return struct.unpack(">" + fmt, self.take(struct.calcsize(">" + fmt)))[0]

    def byte(self): return self.unpack("B")
    def boolean(self): return self.unpack("B") != 0
    def ushort(self): return self.unpack("H")
    def int(self): return self.unpack("i")
    def long(self): return self.unpack("q")
    def float(self): return self.unpack("f")
    def double(self): return self.unpack("d")
    def timestamp(self): return self.unpack("q")

    def string(self):
        return self.take(self.ushort()).decode("utf-8")

    def tiny(self):
        return self.take(self.byte()).hex()


def event(r):
    name = r.string()
    parameters = {}
    for _ in range(r.ushort()):
        key = r.string()
        parameters[key] = r.string()
    return {"name": name, "parameters": parameters, "startOffset": r.long(), "duration": r.long()}


def impression(r):
    return {"interval": r.long(), "hook": r.string(), "adId": r.long(), "canvasId": r.long(),
            "cookie": r.tiny(), "result": r.byte()}


def session(r):
    s = {"appVersion": r.string(), "startTime": r.timestamp(), "sessionLength": r.long(),
         "pauseMillis": r.long(), "locale": r.string(), "timeZone": r.string(),
         "internetAvailable": r.boolean(), "userID": r.string(), "alwaysOne": r.boolean(),
         "latitude": r.double(), "longitude": r.double(), "accuracy": r.float(),
         "pageViewCount": r.int(), "reserved": [r.byte(), r.byte()], "gender": r.byte()}
    s["age"] = r.timestamp() if r.boolean() else None
    s["eventCounts"] = {}
    for _ in range(r.ushort()):
        name = r.string()
        s["eventCounts"][name] = r.int()
    s["events"] = [event(r) for _ in range(r.ushort())]
    s["eventLogComplete"] = r.boolean()
    s["totalErrorCount"] = r.int()
    s["errors"] = [{"date": r.timestamp(), "errorId": r.string(), "message": r.string(), "text": r.string()}
                   for _ in range(r.ushort())]
    s["impressions"] = [impression(r) for _ in range(r.ushort())]
    return s


def message(r):
    m = {"version": r.ushort(), "requestAds": r.ushort(), "cacheUpdateTimestamp": r.long()}
    ids = []
    for _ in range(r.ushort()):
        marker = r.byte()
        if marker != 1:
            raise ValueError("image id marker %d" % marker)
        ids.append(r.long())
    m["imageIds"] = ids
    m["kind"] = r.ushort()
    m["headerVersion"] = r.ushort()
    m["now"] = r.timestamp()
    m["apiKey"] = r.string()
    m["appVersion"] = r.string()
    m["phoneId"] = r.string()
    m["initialTimestamp"] = r.timestamp()
    m["sessionStart"] = r.timestamp()
    m["properties"] = {}
    for _ in range(r.ushort()):
        name = r.string()
        m["properties"][name] = r.string()
    m["sessions"] = [session(r) for _ in range(r.ushort())]
    return m


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    r = Reader(data)
    try:
        decoded = message(r)
    except (ValueError, UnicodeDecodeError) as e:
        print(json.dumps({"error": str(e)}))
        return 1
    if r.offset != len(data):
        print(json.dumps({"error": "%d bytes left over" % (len(data) - r.offset)}))
        return 1
    print(json.dumps(decoded))
    return 0


if __name__ == "__main__":
    sys.exit(main())
