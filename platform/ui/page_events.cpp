/*
 * Keeps each event target's listeners in a hidden per-type array on the target and binds
 * addEventListener and removeEventListener to the document and the window. install() stashes the
 * document and an empty table of dispatches. A Dispatch copies its event's handlers into a
 * snapshot array stored in that table under its own key. callNext() then calls one snapshot entry
 * per engine entry, and the destructor deletes the snapshot so its handlers can be collected.
 */
#include "platform/ui/page_events.h"

#include <cstdint>
#include <string>

#include "duktape.h"
#include "platform/foundation/concatenated.h"
#include "platform/ui/budgeted_binding.h"
#include "platform/ui/script_context.h"

namespace platform::page_events {

namespace {

// Where a target keeps its listeners, out of the scripts' reach: {type: [listener, ...]}.
constexpr const char* kListenersByTypeKey = DUK_HIDDEN_SYMBOL("listeners");
// Keys of the engine's global stash.
constexpr const char* kEventDocumentKey = "eventDocument";
// The handlers of each dispatch in progress, taken when it starts, by its key:
// [event, this, handler, ...].
constexpr const char* kDispatchesKey = "dispatches";

// One row per PageEvent; shapeOf() indexes the table by the enum's value, so the rows must stay in
// the enum's order.
struct EventShape {
    const char* type;
    bool atDocument;              // the document's listeners hear it before the window's
    const char* windowProperty;   // the window's handler property, if it has one
};

const EventShape& shapeOf(PageEvent event) {
    static const EventShape shapes[] = {
        {"DOMContentLoaded", true, nullptr},
        {"load", false, "onload"},
        {"unload", false, "onunload"},
    };
    return shapes[static_cast<int>(event)];
}

// [ ... ] -> [ ... value ]: the stash object is removed again, leaving only the value.
void pushFromStash(duk_hthread* ctx, const char* key) {
    duk_push_global_stash(ctx);
    duk_get_prop_string(ctx, -1, key);
    duk_remove(ctx, -2);
}

// [ ] -> [ target ]: `this`, or the window for a bare call.
void pushEventTarget(duk_hthread* ctx) {
    duk_push_this(ctx);
    if (!duk_is_null_or_undefined(ctx, -1)) return;
    duk_pop(ctx);
    duk_push_global_object(ctx);
}

// [ ... ] -> [ ... list ]: the listeners of `target` for the type at `type`, made when
// `create`; false (nothing pushed) when there are none.
bool pushListenerList(duk_hthread* ctx, duk_idx_t target, duk_idx_t type, bool create) {
    // Normalized first because the pushes below shift any relative index passed in.
    target = duk_normalize_index(ctx, target);
    type = duk_normalize_index(ctx, type);
    // The per-type table is made lazily, and only when `create`, so a failed lookup or a remove
    // never leaves an empty table behind.
    if (!duk_get_prop_string(ctx, target, kListenersByTypeKey)) {
        duk_pop(ctx);
        if (!create) return false;
        duk_push_bare_object(ctx);
        duk_dup_top(ctx);
        duk_put_prop_string(ctx, target, kListenersByTypeKey);
    }
    duk_dup(ctx, type);
    if (!duk_get_prop(ctx, -2)) {
        duk_pop(ctx);
        if (!create) {
            duk_pop(ctx);
            return false;
        }
        duk_push_array(ctx);
        duk_dup(ctx, type);
        duk_dup(ctx, -2);
        duk_put_prop(ctx, -4);
    }
    // Drops the per-type table, leaving only the list above what the caller had.
    duk_remove(ctx, -2);
    return true;
}

// Where `listener` is in `list`, or -1.
long positionOf(duk_hthread* ctx, duk_idx_t list, duk_idx_t listener) {
    list = duk_normalize_index(ctx, list);
    listener = duk_normalize_index(ctx, listener);
    duk_size_t length = duk_get_length(ctx, list);
    // A linear scan with strict equality, so only the same function object matches, never an
    // equal-looking one.
    for (duk_uarridx_t i = 0; i < length; ++i) {
        duk_get_prop_index(ctx, list, i);
        bool same = duk_strict_equals(ctx, -1, listener);
        duk_pop(ctx);
        if (same) return long(i);
    }
    return -1;
}

duk_ret_t addEventListener(duk_hthread* ctx) {
    // A non-function listener returns before the type is touched, so nothing is stored for it.
    if (!duk_is_function(ctx, 1)) return 0;
    // Coerced in place so every lookup keys on a string: a type of 1 and "1" share one list.
    duk_to_string(ctx, 0);
    pushEventTarget(ctx);
    // A primitive `this` (a string, say) has nowhere to keep listeners, so the call does nothing.
    if (!duk_is_object(ctx, -1)) return 0;
    pushListenerList(ctx, -1, 0, true);
    duk_idx_t list = duk_get_top_index(ctx);
    if (positionOf(ctx, list, 1) >= 0) return 0;
    duk_dup(ctx, 1);
    duk_put_prop_index(ctx, list, duk_uarridx_t(duk_get_length(ctx, list)));
    return 0;
}

duk_ret_t removeEventListener(duk_hthread* ctx) {
    duk_to_string(ctx, 0);
    pushEventTarget(ctx);
    if (!duk_is_object(ctx, -1) || !pushListenerList(ctx, -1, 0, false)) return 0;
    duk_idx_t list = duk_get_top_index(ctx);
    long at = positionOf(ctx, list, 1);
    if (at < 0) return 0;
    duk_size_t length = duk_get_length(ctx, list);
    // Shifts the later entries down one and then truncates: removing b from [a, b, c] copies c to
    // 1, and the length set to 2 leaves [a, c].
    for (duk_uarridx_t i = duk_uarridx_t(at); i + 1 < length; ++i) {
        duk_get_prop_index(ctx, list, i + 1);
        duk_put_prop_index(ctx, list, i);
    }
    duk_set_length(ctx, list, length - 1);
    return 0;
}

void defineListenerMethods(duk_hthread* ctx, duk_idx_t target) {
    target = duk_normalize_index(ctx, target);
    duk_push_c_function(ctx, budgeted<addEventListener>, 2);
    duk_put_prop_string(ctx, target, "addEventListener");
    duk_push_c_function(ctx, budgeted<removeEventListener>, 2);
    duk_put_prop_string(ctx, target, "removeEventListener");
}

// [ ... snapshot ] -> [ ... snapshot ]: appends (target, listener) for each listener of the
// target at `target` for `type`.
void appendListeners(duk_hthread* ctx, duk_idx_t snapshot, duk_idx_t target, const char* type) {
    duk_push_string(ctx, type);
    // The type is on top and removed either way; when the list exists it sits below the list, at
    // -2.
    bool any = pushListenerList(ctx, target, -1, false);
    duk_remove(ctx, any ? -2 : -1);
    if (!any) return;
    duk_size_t count = duk_get_length(ctx, -1);
    for (duk_uarridx_t i = 0; i < count; ++i) {
        duk_dup(ctx, target);
        duk_put_prop_index(ctx, snapshot, duk_uarridx_t(duk_get_length(ctx, snapshot)));
        duk_get_prop_index(ctx, -1, i);
        duk_put_prop_index(ctx, snapshot, duk_uarridx_t(duk_get_length(ctx, snapshot)));
    }
    duk_pop(ctx);
}

}  // namespace

void install(duk_hthread* ctx) {
    duk_push_global_stash(ctx);
    // The document is expected on top of the stack when install() is called; it stays there, and
    // the stash keeps it as every event's target.
    duk_dup(ctx, -2);
    duk_put_prop_string(ctx, -2, kEventDocumentKey);
    duk_push_bare_object(ctx);
    duk_put_prop_string(ctx, -2, kDispatchesKey);
    duk_pop(ctx);
    // After popping the stash, -1 is the document again.
    defineListenerMethods(ctx, -1);
    duk_push_global_object(ctx);
    defineListenerMethods(ctx, -1);
    duk_pop(ctx);
}

Dispatch::Dispatch(ScriptContext& context, PageEvent event, std::string_view address)
    : context_(context), event_(event) {
    const EventShape& shape = shapeOf(event);
    origin_ = concatenated(shape.type, " handler of ", address);
    // The handlers are those registered when the event starts: one added meanwhile waits for
    // the next event, and a listener removed meanwhile is skipped. Each dispatch keeps them
    // under a key of its own, so dispatches may be under way side by side.
    static std::uint32_t lastKey = 0;
    // The counter is shared by all dispatches, so two under way at once never share a snapshot.
    key_ = ++lastKey;
    bool taken = context_.enter(origin_, [&](duk_hthread* ctx) {
        pushFromStash(ctx, kDispatchesKey);
        // Snapshot layout: [event, target0, handler0, target1, handler1, ...].
        duk_idx_t snapshot = duk_push_array(ctx);
        duk_push_object(ctx);
        duk_push_string(ctx, shape.type);
        duk_put_prop_string(ctx, -2, "type");
        pushFromStash(ctx, kEventDocumentKey);
        duk_put_prop_string(ctx, -2, "target");
        duk_put_prop_index(ctx, snapshot, 0);
        if (shape.atDocument) {
            pushFromStash(ctx, kEventDocumentKey);
            appendListeners(ctx, snapshot, duk_get_top_index(ctx), shape.type);
            duk_pop(ctx);
        }
        duk_push_global_object(ctx);
        duk_idx_t window = duk_get_top_index(ctx);
        if (shape.windowProperty) {
            duk_get_prop_string(ctx, window, shape.windowProperty);
            if (duk_is_function(ctx, -1)) {
                // The index of the pair about to be added. For load no document pair comes first,
                // so the length is 1 and this gives 0.
                windowPropertyAt_ = (duk_get_length(ctx, snapshot) - 1) / 2;
                duk_dup(ctx, window);
                duk_put_prop_index(ctx, snapshot, duk_uarridx_t(duk_get_length(ctx, snapshot)));
                duk_put_prop_index(ctx, snapshot, duk_uarridx_t(duk_get_length(ctx, snapshot)));
            } else {
                duk_pop(ctx);
            }
        }
        appendListeners(ctx, snapshot, window, shape.type);
        duk_pop(ctx);  // the window
        // Counts pairs. For example, an onload handler plus two window listeners gives a length of
        // 7, so 3 handlers.
        handlers_ = (duk_get_length(ctx, snapshot) - 1) / 2;
        // The snapshot goes into the dispatches table under key_, which keeps its functions
        // reachable while the dispatch lasts.
        duk_put_prop_index(ctx, -2, key_);
        duk_pop(ctx);  // the dispatches
    });
    // When the entry was refused, callNext() has nothing to call.
    if (!taken) handlers_ = 0;
}

Dispatch::~Dispatch() {
    // Deleting the snapshot releases its handlers to the collector.
    context_.enter(origin_, [&](duk_hthread* ctx) {
        pushFromStash(ctx, kDispatchesKey);
        duk_del_prop_index(ctx, -1, key_);
        duk_pop(ctx);
    });
}

bool Dispatch::callNext() {
    if (next_ >= handlers_) return false;
    // Advanced before the call, so a handler that throws is not called again.
    duk_size_t i = next_++;
    const char* type = shapeOf(event_).type;
    context_.enter(origin_, [&](duk_hthread* ctx) {
        pushFromStash(ctx, kDispatchesKey);
        duk_get_prop_index(ctx, -1, key_);
        duk_idx_t snapshot = duk_get_top_index(ctx);
        // The handler is pushed and then its target, giving [handler, this], the shape
        // duk_call_method expects.
        duk_get_prop_index(ctx, snapshot, duk_uarridx_t(2 + 2 * i));
        duk_get_prop_index(ctx, snapshot, duk_uarridx_t(1 + 2 * i));
        bool registered = true;
        // The window's property handler is not checked against any list; it runs as taken even if
        // it was reassigned meanwhile.
        if (i != windowPropertyAt_) {
            duk_push_string(ctx, type);
            registered = pushListenerList(ctx, -2, -1, false);
            if (registered) {
                // The stack is [handler, target, type, list], so -4 is the handler.
                registered = positionOf(ctx, duk_get_top_index(ctx), -4) >= 0;
                duk_pop(ctx);
            }
            duk_pop(ctx);  // the type
        }
        if (registered) {
            duk_get_prop_index(ctx, snapshot, 0);
            duk_call_method(ctx, 1);
        } else {
            // A skipped listener leaves undefined where a call's result would be, so the same
            // pop_3 clears both paths; it still counts as a step and returns true.
            duk_pop_2(ctx);
            duk_push_undefined(ctx);
        }
        duk_pop_3(ctx);
    });
    return true;
}

}  // namespace platform::page_events
