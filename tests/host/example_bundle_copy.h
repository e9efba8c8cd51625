// Copies of the example bundle that hosts can run at the same time. The example names its
// server 127.0.0.1:28470 everywhere (Info.plist, global.plist, feeds, pages), its https
// twin 127.0.0.1:28471 (Info.plist) and its mail sink 127.0.0.1:2525 (Info.plist, the
// Contact tab's settings), and a port has one listener: hosts running at once on the
// example itself (parallel tests, other checkouts) would find them taken. A copy moves
// every one of those addresses, and the servers' and the sink's ports, to free ports of its
// own.
//
//   int port = copyExampleBundle(scratch.file("bundle"));   // then edit the copy
//   runHost({"--bundle", scratch.file("bundle"), ...});
//
// runHost runs the example on such a copy by itself; tests copy the bundle with this when
// they edit it.
#pragma once

#include <string>

inline constexpr int kExampleBundlePort = 28470;
inline constexpr int kExampleTLSPort = 28471;
inline constexpr int kExampleMailPort = 2525;

// A copy of the example bundle at `destination` on a free loopback port (or on `port` when
// given), its https twin and mail sink on others; returns the copy's server port, 0 when the
// copy failed.
int copyExampleBundle(const std::string& destination, int port = 0);

// Edits a copy: every `from` in the file at `path` becomes `to`. False when the file holds
// no `from` (the example changed under the test) or cannot be rewritten.
bool replaceInBundleFile(const std::string& path, const std::string& from, const std::string& to);

// A loopback port no other process can be given while this one runs: free now, outside the
// kernel's own range, and claimed by this process until it ends (0 when none is found).
int freeLoopbackPort();

// The example server port a bundle's Info.plist names, 0 when it names none.
int exampleServerPortOf(const std::string& bundle);
// The mail sink port a bundle's Info.plist names, 0 when it names none.
int exampleMailPortOf(const std::string& bundle);

// `text` with the address 127.0.0.1:`from` given as 127.0.0.1:`to`.
std::string withExamplePort(const std::string& text, int from, int to);
