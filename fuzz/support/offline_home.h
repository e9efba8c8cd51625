// The one-time setup of fuzz targets that drive a library which may reach the network: a
// fresh private home (temporary_home.h: removed at exit), a quiet log, the main run loop on
// the fuzzing thread, and the system proxies pointed at a closed port on 127.0.0.1, and the
// simulated network offline, so no input can send traffic anywhere: an address the proxy
// rules send direct because it looks like loopback ("127.0333...") is still a name, and only
// an offline device never asks the name server for it.
// Numeric addresses still connect, so loopback peers and the closed port answer as before.
// Each target also points its library's own server settings at a closed port.
//
//   extern "C" int LLVMFuzzerInitialize(int*, char***) {
//       fuzz_support::setUpOfflineHome("/tmp/varnex-google-fuzz-XXXXXX");
//       return 0;
//   }
#pragma once

#include "fuzz/support/temporary_home.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/network_reachability.h"
#include "platform/net/proxy.h"

namespace fuzz_support {

// The closed port every address of a fuzz run points at.
inline constexpr const char* kClosedAddress = "http://127.0.0.1:1";

// `pattern` is a mkdtemp pattern ending in "XXXXXX".
inline void setUpOfflineHome(const char* pattern) {
    platform::setLogToStderr(false);
    platform::RunLoop::main();  // this thread turns the main loop, as the main thread does
    setUpTemporaryHome(pattern);
    platform::ProxySettings nowhere;
    nowhere.httpProxyHost = nowhere.httpsProxyHost = nowhere.socksProxyHost = "127.0.0.1";
    nowhere.httpProxyPort = nowhere.httpsProxyPort = nowhere.socksProxyPort = 1;
    platform::setSystemProxySettingsForTesting(nowhere);
    platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::Offline);
}

}  // namespace fuzz_support
