#!/usr/bin/python3
"""A Medialets tracking server for the tests, on 127.0.0.1 at a free port.

It reads uploads on its own, apart from the C++ code: the records are Python classes that
`thrift --gen py` made from the same IDL (the folder given with --records), read with
Debian's python3-thrift. For each POST it parses the multipart form, decodes the "data"
part (Base64 text or raw bytes), inflates it (bytes after the zlib stream are kept as the
"trailer" data, since the raw form ends oddly) and reads the BroadcastData record. What it
found is written to the output folder as N.plist (an XML property list: method, path,
contentType, fields as [name, value] pairs in order, dataForm "base64" or "raw",
dataContentType, trailer, closed, batch, error), before the reply goes out.

It also stands in for the Medialets ad and library servers: a script given with a "route"
(a path, query left out) answers only requests to that path, and may be
  {"route": "/ad", "reply": "slotZero", "response": {"adDownloads": [{...MMAdDownload
   fields...}]}, "truncate": N}   the MMSlotZeroResponse it encodes
  {"route": "/ads/a.zip", "reply": "zip", "entries": [["a/index.html", "text"], ...],
   "links": [["a/link", "/etc/passwd"]]}   an archive zipfile builds (names as given,
                                           hostile ones included; links as symlink entries)
as well as any kind below. Every request is recorded like an upload.

Replies are scripted on standard input, one JSON object a line, each answered "ok" on
standard output once it is in force (it stays in force for later uploads):
  {"reply": "action", "response": {...ECActionResponse fields...}, "confirmAll": true,
   "truncate": N}   the record it encodes; confirmAll fills receivedEvents and
                    receivedAdEvents with every event ID of the upload; truncate cuts it
  {"reply": "text", "body": "...", "status": 200}   these bytes (latin-1) as they stand
  {"reply": "hex", "body": "0b00..."}               these bytes
  {"reply": "close"}                                 the connection closes unanswered
Prints "port N" once listening; serves until its standard input closes.
"""
import argparse
import base64
import binascii
import http.server
import io
import json
import os
import plistlib
import sys
import threading
import urllib.parse
import zipfile
import zlib


def load_records(folder):
    sys.path.insert(0, folder)
    from thrift.protocol import TBinaryProtocol
    from thrift.transport import TTransport
    from medialets_reply_records import ttypes as replies
    from medialets_tracking_records.ttypes import BroadcastData
    return TBinaryProtocol, TTransport, BroadcastData, replies


class Peer:
    def __init__(self, folder, records):
        self.folder = folder
        self.protocol, self.transport, self.BroadcastData, self.replies = records
        self.count = 0
        self.script = {"reply": "text", "body": "You're good"}
        self.routes = {}
        self.lock = threading.Lock()

    # ---- Thrift

    def decode_batch(self, raw):
        buffer = self.transport.TMemoryBuffer(raw)
        record = self.BroadcastData()
        record.read(self.protocol.TBinaryProtocol(buffer, strictRead=False, strictWrite=False))
        if buffer.cstringio_buf.read(1):
            raise ValueError("bytes left after the record")
        return record

    def encode(self, record):
        buffer = self.transport.TMemoryBuffer()
        record.write(self.protocol.TBinaryProtocol(buffer, False, False))
        return buffer.getvalue()

    def encode_reply(self, fields):
        return self.encode(self.replies.ECActionResponse(**fields))

    def encode_slot_zero(self, fields):
        downloads = [self.replies.MMAdDownload(**d) for d in fields.get("adDownloads", [])]
        return self.encode(self.replies.MMSlotZeroResponse(adDownloads=downloads))

    @staticmethod
    def build_zip(entries, links):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
            for name, text in entries:
                archive.writestr(zipfile.ZipInfo(name), text)
            for name, target in links:
                info = zipfile.ZipInfo(name)
                info.create_system = 3  # unix, so the mode bits below say "symbolic link"
                info.external_attr = (0o120777 << 16)
                archive.writestr(info, target)
        return out.getvalue()

    # ---- The form

    @staticmethod
    def split_form(body, boundary):
        """The parts of a multipart body as (headers, content); raises on a malformed body."""
        delimiter = b"--" + boundary
        if not body.startswith(delimiter):
            raise ValueError("the body does not start with the boundary")
        parts, position = [], len(delimiter)
        while body[position:position + 2] != b"--":
            if body[position:position + 2] != b"\r\n":
                raise ValueError("no line end after a boundary at %d" % position)
            position += 2
            following = body.find(b"\r\n" + delimiter, position)
            if following < 0:
                raise ValueError("a part without a closing boundary")
            part = body[position:following]
            head, _, content = part.partition(b"\r\n\r\n")
            parts.append((head.decode("utf-8"), content))
            position = following + 2 + len(delimiter)
        return parts

    def read_upload(self, headers, body, record):
        content_type = headers.get("Content-Type", "")
        record["contentType"] = content_type
        marker = "boundary="
        if marker not in content_type:
            raise ValueError("no boundary in the content type")
        boundary = content_type.split(marker, 1)[1].encode()
        record["closed"] = body.endswith(b"--" + boundary + b"--\r\n")
        data = None
        for head, content in self.split_form(body, boundary):
            name = head.split('name="', 1)[1].split('"', 1)[0]
            if name == "data" and content.startswith(b"Content-Type:"):
                declared, _, content = content.partition(b"\r\n\r\n")
                record["dataForm"] = "raw"
                record["dataContentType"] = declared.decode().split(":", 1)[1].strip()
                record["fields"].append([name, "(raw)"])
                data = content
                continue
            text = content.decode("utf-8")
            record["fields"].append([name, text])
            if name == "data":
                record["dataForm"] = "base64"
                data = base64.b64decode(text, validate=True)
        if data is None:
            return [[], []]
        inflater = zlib.decompressobj()
        raw = inflater.decompress(data)
        if not inflater.eof:
            raise ValueError("the zlib stream is cut short")
        record["trailer"] = inflater.unused_data
        batch = self.decode_batch(raw)
        record["batch"] = as_plist(batch)
        ids = [[], []]
        for run in batch.runs or []:
            ids[0] += [event.eventID for event in run.events or []]
            ids[1] += [event.eventID for event in run.adEvents or []]
        return ids

    # ---- One request

    def handle(self, handler):
        length = int(handler.headers.get("Content-Length", "0"))
        body = handler.rfile.read(length)
        record = {"method": handler.command, "path": handler.path, "fields": []}
        ids = [[], []]
        try:
            ids = self.read_upload(handler.headers, body, record)
        except Exception as error:  # the test reads what went wrong
            record["error"] = "%s: %s" % (type(error).__name__, error)
        route = urllib.parse.urlsplit(handler.path).path
        with self.lock:
            self.count += 1
            number, script = self.count, dict(self.routes.get(route, self.script))
            base = os.path.join(self.folder, str(number))
            with open(base + ".tmp", "wb") as f:
                plistlib.dump(record, f, fmt=plistlib.FMT_XML)
            os.rename(base + ".tmp", base + ".plist")
        kind = script["reply"]
        if kind == "close":
            handler.close_connection = True
            return
        status = script.get("status", 200)
        if kind == "action":
            fields = dict(script.get("response", {}))
            if script.get("confirmAll"):
                fields["receivedEvents"], fields["receivedAdEvents"] = ids
            reply = self.encode_reply(fields)
        elif kind == "slotZero":
            reply = self.encode_slot_zero(script.get("response", {}))
        elif kind == "zip":
            reply = self.build_zip(script.get("entries", []), script.get("links", []))
        elif kind == "hex":
            reply = binascii.unhexlify(script["body"])
        else:
            reply = script["body"].encode("latin-1")
        if "truncate" in script:
            reply = reply[:script["truncate"]]
        handler.send_response(status)
        handler.send_header("Content-Type", "application/octet-stream")
        handler.send_header("Content-Length", str(len(reply)))
        handler.end_headers()
        handler.wfile.write(reply)


def as_plist(value):
    """A Thrift record as a dictionary of its set fields, recursively."""
    if isinstance(value, list):
        return [as_plist(v) for v in value]
    if isinstance(value, dict):
        return {k: as_plist(v) for k, v in value.items()}
    if hasattr(value, "thrift_spec"):
        out = {}
        # Each entry of the generated field table is (id, type, name, ...), or None for a gap.
        for entry in value.thrift_spec:
            if entry is None:
                continue
            name = entry[2]
            field = getattr(value, name)
            if field is not None:
                out[name] = as_plist(field)
        return out
    return value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--records", required=True, help="the folder of the generated Python records")
    args = parser.parse_args()
    peer = Peer(args.folder, load_records(args.records))

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            peer.handle(self)

        def do_GET(self):
            peer.handle(self)

        def log_message(self, *_):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        script = json.loads(line)
        with peer.lock:
            if "route" in script:
                peer.routes[script["route"]] = script
            else:
                peer.script = script
        print("ok", flush=True)
    server.shutdown()


if __name__ == "__main__":
    main()
