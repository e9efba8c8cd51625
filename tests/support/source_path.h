// sourcePath: a file of the project's checkout (a fixture, a test script), for tests that
// read one. The checkout is VARNEX_SOURCE_DIR when it is set (CTest sets it), else the one
// the test program was built from, so a program run by hand from any folder finds its files.
//
//   auto path = sourcePath("tests/src/app/feeds/fixtures/rss2.xml");
//
// Thread-safe.
#pragma once

#include <string>

// `relative` is a path from the top of the checkout.
std::string sourcePath(const std::string& relative);
