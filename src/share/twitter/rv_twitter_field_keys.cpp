/*
 * Hands out a key for each element name: names that fit inline are built fresh, and longer ones
 * are shared from at most kKept cached copies.
 */
#include "src/share/twitter/rv_twitter_field_keys.h"

platform::ValueString RVTwitterFieldKeys::key(std::string_view name) {
    if (name.size() <= platform::ValueString::kInlineCapacity) return platform::ValueString(name);
    for (const platform::ValueString& kept : kept_)
        if (kept.size() == name.size() && kept.view() == name) return kept;
    if (kept_.size() == kKept) return platform::ValueString(name);
    kept_.emplace_back(name);
    return kept_.back();
}
