// JSON text that can stand inside a page script: what CJSONSerializer writes, with U+2028
// and U+2029 (valid in a JSON string, but line terminators that end a script's string
// literal) written as \u2028 and \u2029. For values handed to a page's functions:
//
//   web->stringByEvaluatingJavaScriptFromString("admob.init(" + scriptJSONText(data) + ")");
//
// Throws what CJSONSerializer throws for a value JSON has no form for. Thread-safe.
#pragma once

#include <string>

#include "platform/foundation/value.h"

std::string scriptJSONText(const platform::Value& value);
