// Members of the document and its elements that pages often use and this page engine does
// not have: the tree's navigation (parentNode, childNodes, children, firstChild, …) and
// selectors and classes (querySelector, querySelectorAll, className, classList).
//
// Each reads as undefined, as any missing member does, so a page that tests for one takes
// its other way, and a write makes the object's own property, as before. But a read leaves
// a note (ScriptContext::noteForError), so the error a script then ends in names the member
// that is missing, not the one read from it: `el.parentNode.appendChild(x)` fails "cannot
// read property 'appendChild' of undefined (the page read parentNode, which this page
// engine does not have)".
//
//   page_absent_members::install(ctx, elementPrototype, page_absent_members::Holder::elements);
//   page_absent_members::install(ctx, document, page_absent_members::Holder::document);
//
// Main thread, inside an entry of the page's context.
#pragma once

#include "duktape.h"

namespace platform::page_absent_members {

enum class Holder { elements, document };

// Defines on `object` (the elements' prototype, or the document) the members it lacks.
void install(duk_hthread* ctx, duk_idx_t object, Holder holder);

}  // namespace platform::page_absent_members
