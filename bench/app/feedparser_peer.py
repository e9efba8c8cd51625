"""Peer of feed_parse_bench: parses a feed file with feedparser, as the benchmark's C++
side parses it (bytes to entries), and prints the mean time of one parse in milliseconds.

    /usr/bin/python3 feedparser_peer.py FEED_FILE [MIN_SECONDS]
"""
import sys
import time

import feedparser


def main():
    path = sys.argv[1]
    min_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 2.0
    with open(path, "rb") as f:
        body = f.read()
    result = feedparser.parse(body)  # warm-up, and a check that it read the feed
    runs = 0
    start = time.perf_counter()
    while True:
        feedparser.parse(body)
        runs += 1
        elapsed = time.perf_counter() - start
        if elapsed >= min_seconds and runs >= 3:
            break
    print(f"entries {len(result.entries)}")
    print(f"ms_per_parse {elapsed * 1000.0 / runs:.3f}")
    print(f"runs {runs}")


if __name__ == "__main__":
    main()
