// ProcessInfo: what the process knows about itself; here, its environment variables.
//
// Reads go to the real environment unless a test has overridden a name: a
// testing::EnvironmentOverride sets or hides variables for its lifetime, so tests never
// touch the process's own environment (setenv is not safe while other threads read it).
//
//   std::optional<std::string> level = platform::ProcessInfo::environmentValue("MMLogLevel");
//
//   platform::testing::EnvironmentOverride env;   // in a test
//   env.set("MMUseTestServers", "YES");
//
// Thread-safe.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class ProcessInfo {
public:
    // Every variable, overrides applied.
    static std::map<std::string, std::string> environment();
    // One variable; nullopt when it is not set (or hidden by an override).
    static std::optional<std::string> environmentValue(std::string_view name);
};

namespace testing {

// Overrides environment variables until it is destroyed; overrides nest, the newest wins.
class EnvironmentOverride {
public:
    EnvironmentOverride();
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

    void set(std::string name, std::string value);
    // The variable reads as absent, whatever the real environment holds.
    void unset(std::string name);

private:
    std::map<std::string, std::optional<std::string>> values_;
    friend class platform::ProcessInfo;
};

}  // namespace testing
}  // namespace platform
