/*
 * Holds the process's one hook table, built on first call and kept for the life of the program.
 */
#include "src/ads/medialets/ads/mm_js_bridge_seam.h"

MMJSBridgeSeam& MMJSBridgeSeam::installed() {
    static MMJSBridgeSeam seam;
    return seam;
}
