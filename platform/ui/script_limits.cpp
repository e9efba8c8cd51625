/*
 * New pages read one file-level ScriptLimits; each testing guard swaps in its own and restores the
 * previous on destruction, so guards nest.
 */
#include "platform/ui/script_limits.h"

namespace platform {

namespace {
ScriptLimits pageLimits;
}  // namespace

ScriptLimits ScriptLimits::forPages() { return pageLimits; }

testing::PageScriptLimits::PageScriptLimits(ScriptLimits limits) : previous_(pageLimits) { pageLimits = limits; }
testing::PageScriptLimits::~PageScriptLimits() { pageLimits = previous_; }

}  // namespace platform
