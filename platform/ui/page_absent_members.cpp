/*
 * Defines accessors, on the elements' prototype or on the document, for the listed members that
 * the page engine lacks. The table row decides which of the two objects gets each member. Each
 * accessor is a pair of native functions that share the row's index as their magic value, so both
 * look up the member's name when called. The getter returns nothing, which a script sees as
 * undefined, after leaving a note for any error that follows. The setter turns the write into an
 * ordinary own property.
 */
#include "platform/ui/page_absent_members.h"

#include <array>
#include <string>

#include "platform/ui/budgeted_binding.h"

namespace platform::page_absent_members {

namespace {

// The members, each with where it is missing.
struct AbsentMember {
    const char* name;
    // ofElements places the member on the elements' prototype and ofTheDocument on the document;
    // childNodes has both, documentElement only the document.
    bool ofElements;
    bool ofTheDocument;
};

constexpr std::array kAbsentMembers{
    AbsentMember{"parentNode", true, false},       AbsentMember{"parentElement", true, false},
    AbsentMember{"childNodes", true, true},        AbsentMember{"children", true, true},
    AbsentMember{"firstChild", true, true},        AbsentMember{"lastChild", true, true},
    AbsentMember{"firstElementChild", true, true}, AbsentMember{"lastElementChild", true, true},
    AbsentMember{"nextSibling", true, false},      AbsentMember{"previousSibling", true, false},
    AbsentMember{"nextElementSibling", true, false}, AbsentMember{"previousElementSibling", true, false},
    AbsentMember{"ownerDocument", true, false},    AbsentMember{"documentElement", false, true},
    AbsentMember{"className", true, false},        AbsentMember{"classList", true, false},
    AbsentMember{"querySelector", true, true},     AbsentMember{"querySelectorAll", true, true},
    AbsentMember{"getElementsByClassName", true, true},
};

// The magic is the row index that defineAbsentMember set, so it always lies within the table.
const char* memberOfThisCall(duk_hthread* ctx) { return kAbsentMembers[std::size_t(duk_get_current_magic(ctx))].name; }

duk_ret_t readAbsentMember(duk_hthread* ctx) {
    ScriptContext::noteForError(ctx, std::string("the page read ") + memberOfThisCall(ctx) +
                                         ", which this page engine does not have");
    return 0;
}

// [ value ]: the object's own property, as a write to a member it lacks makes.
duk_ret_t writeAbsentMember(duk_hthread* ctx) {
    // The data property goes on `this`, the element itself, and shadows the prototype's accessor
    // for that object alone: its later reads get the written value and leave no note.
    duk_push_this(ctx);
    if (!duk_is_object(ctx, -1)) return 0;
    duk_push_string(ctx, memberOfThisCall(ctx));
    duk_dup(ctx, 0);
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE);
    return 0;
}

// [ ] -> [ ]: `object` at a normalised index.
void defineAbsentMember(duk_hthread* ctx, duk_idx_t object, std::size_t index) {
    duk_push_string(ctx, kAbsentMembers[index].name);
    duk_push_c_function(ctx, budgeted<readAbsentMember>, 0);
    duk_set_magic(ctx, -1, duk_int_t(index));
    duk_push_c_function(ctx, budgeted<writeAbsentMember>, 1);
    duk_set_magic(ctx, -1, duk_int_t(index));
    duk_def_prop(ctx, object, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE);
}

}  // namespace

void install(duk_hthread* ctx, duk_idx_t object, Holder holder) {
    // Normalised once, since every defineAbsentMember call pushes values that would shift a
    // negative index.
    object = duk_normalize_index(ctx, object);
    for (std::size_t i = 0; i < kAbsentMembers.size(); ++i)
        if (holder == Holder::elements ? kAbsentMembers[i].ofElements : kAbsentMembers[i].ofTheDocument)
            defineAbsentMember(ctx, object, i);
}

}  // namespace platform::page_absent_members
