// The AdMob fuzz targets' one-time setup: a fresh private home, a quiet log, the main run
// loop on the fuzzing thread, and every address (both ad servers and the system proxies)
// pointed at a closed port on 127.0.0.1, so no input can send traffic anywhere.
//
//   extern "C" int LLVMFuzzerInitialize(int*, char***) {
//       admob_fuzz::setUpOfflineHome("/tmp/varnex-admob-reply-fuzz-XXXXXX");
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
#include "platform/foundation/settings.h"
#include "platform/net/proxy.h"
#include "src/ads/admob/admob_servers.h"

namespace admob_fuzz {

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
    platform::Settings::setHostValue(kAdMobAdServerURLSetting.name, "http://127.0.0.1:1");
    platform::Settings::setHostValue(kAdMobStaticServerURLSetting.name, "http://127.0.0.1:1");
    platform::ProxySettings nowhere;
    nowhere.httpProxyHost = nowhere.httpsProxyHost = nowhere.socksProxyHost = "127.0.0.1";
    nowhere.httpProxyPort = nowhere.httpsProxyPort = nowhere.socksProxyPort = 1;
    platform::setSystemProxySettingsForTesting(nowhere);
}

}  // namespace admob_fuzz
