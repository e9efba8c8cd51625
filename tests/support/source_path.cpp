/*
 * Joins the checkout root, VARNEX_SOURCE_DIR if non-empty else VARNEX_BUILT_SOURCE_DIR, to
 * `relative`.
 */
#include "tests/support/source_path.h"

#include <cstdlib>

std::string sourcePath(const std::string& relative) {
    const char* root = std::getenv("VARNEX_SOURCE_DIR");
    return std::string(root && *root ? root : VARNEX_BUILT_SOURCE_DIR) + "/" + relative;
}
