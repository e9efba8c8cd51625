// The Base64 of the SMTP client: authentication answers and attachments are encoded with
// it, and text from a server can be decoded with it. Standard alphabet with "=" padding;
// the wrapped form puts CR LF after every full line of 72 characters (the last line too,
// when it is full), as e-mail bodies want.
//
//   std::string line = encodeBase64ForData(platform::dataFromString("\0user\0secret"));
//   std::string body = encodeWrappedBase64ForData(jpeg);          // for a "base64" part
//   platform::Data bytes = decodeBase64ForString(text);
//
// Decoding is lenient, as a reader of e-mail must be: every character outside the
// alphabet (line breaks, blanks, NULs, bytes of 128 and above) is skipped, "=" ends the
// input, and a last group cut short gives the bytes it completes.
//
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"

// Room the encoder needs: ceil(length / 3) × 4 characters, plus CR LF after every full
// line of 72 when wrapped.
std::size_t EstimateBas64EncodedDataSize(std::size_t inDataSize, bool wrapped);
// Room the decoder needs: ceil(length / 4) × 3 bytes.
std::size_t EstimateBas64DecodedDataSize(std::size_t inDataSize);

// Encodes into `output`; `*ioOutputDataSize` holds its room and gets the length written.
// False (nothing written) when the room is smaller than the estimate.
bool Base64EncodeData(const void* inInputData, std::size_t inInputDataSize, char* output, std::size_t* ioOutputDataSize,
                      bool wrapped);
// Decodes into `output`; `*ioOutputDataSize` holds its room and gets the length decoded.
// False when the room is smaller than the estimate.
bool Base64DecodeData(const void* inInputData, std::size_t inInputDataSize, void* output, std::size_t* ioOutputDataSize);

// One line.
std::string encodeBase64ForData(const platform::Data& data);
std::string encodeBase64ForData(std::string_view bytes);
// Lines of 72 characters, each full one followed by CR LF.
std::string encodeWrappedBase64ForData(const platform::Data& data);
// One line, "+" written "-" and "/" written "_".
std::string encodeWebSafeBase64ForData(const platform::Data& data);
platform::Data decodeBase64ForString(std::string_view text);
// Reads "-" as "+" and "_" as "/" first.
platform::Data decodeWebSafeBase64ForString(std::string_view text);
