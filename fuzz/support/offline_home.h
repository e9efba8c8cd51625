// The one-time setup of fuzz targets that drive a library which may reach the network: a
// fresh private home, a quiet log, the main run loop on the fuzzing thread, and the system
// proxies pointed at a closed port on 127.0.0.1, so no input can send traffic anywhere.
// Each target also points its library's own server settings at a closed port.
//
//   extern "C" int LLVMFuzzerInitialize(int*, char***) {
//       fuzz_support::setUpOfflineHome("/tmp/varnex-google-fuzz-XXXXXX");
//       return 0;
//   }
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/net/proxy.h"

namespace fuzz_support {

// The closed port every address of a fuzz run points at.
inline constexpr const char* kClosedAddress = "http://127.0.0.1:1";

// `pattern` is a mkdtemp pattern ending in "XXXXXX".
inline void setUpOfflineHome(const char* pattern) {
    platform::setLogToStderr(false);
    platform::RunLoop::main();  // this thread turns the main loop, as the main thread does
    std::string home = pattern;
    std::vector<char> buffer(home.begin(), home.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) std::abort();
    home = buffer.data();
    if (!platform::Sandbox::configure({home, home, ""})) std::abort();
    platform::ProxySettings nowhere;
    nowhere.httpProxyHost = nowhere.httpsProxyHost = nowhere.socksProxyHost = "127.0.0.1";
    nowhere.httpProxyPort = nowhere.httpsProxyPort = nowhere.socksProxyPort = 1;
    platform::setSystemProxySettingsForTesting(nowhere);
}

}  // namespace fuzz_support
