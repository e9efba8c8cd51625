/*
 * Hex-encodes the MD5 digest of the text's bytes in upper case.
 */
#include "src/app/storage/md5.h"

#include "platform/foundation/digest.h"
#include "platform/foundation/hex.h"

std::string MD5::hash(std::string_view text) {
    return platform::hexString(platform::md5(text), platform::HexCase::Upper);
}
