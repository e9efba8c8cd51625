/*
 * Gives a page's scripts, in a Duktape context, a small DOM over the page's libxml2 tree, plus
 * window members, timers and the load and unload events. The global stash holds a raw pointer back
 * to this PageDOM, a table of node wrappers by id, the node prototypes, the location object and
 * the pending timers. Each wrapper carries a hidden id that is mapped both ways to its node, so a
 * node always gives the same wrapper, and a wrapper whose node was dropped reads as null. Every
 * binding is budgeted, and every tree change is weighed against a cap fixed at creation.
 */
#include "platform/ui/page_dom.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "duktape.h"
#include "platform/foundation/ascii.h"
#include "platform/foundation/concatenated.h"
#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/timer.h"
#include "platform/net/url_connection.h"
#include "platform/ui/budgeted_binding.h"
#include "platform/ui/html_tree.h"
#include "platform/ui/page_account.h"
#include "platform/ui/page_absent_members.h"
#include "platform/ui/page_events.h"
#include "platform/ui/screen.h"

namespace platform {

namespace {

// Keys of the engine's global stash, where the bindings keep what scripts must not reach.
constexpr const char* kDOMKey = "dom";
// Holding wrappers here keeps each one reachable for as long as its node is mapped, so properties
// a script set on it survive; forgetChildren deletes the entries.
constexpr const char* kElementsKey = "elements";          // wrapper by element id
constexpr const char* kElementPrototypeKey = "element";
constexpr const char* kTextPrototypeKey = "text";
constexpr const char* kLocationKey = "location";
constexpr const char* kTimersKey = "timers";              // [handler, arguments...] by timer id
// Hidden symbols are not reachable by name from script code. They carry the wrapper's id, an
// element's cached style proxy and the owner wrapper kept on the proxy's handler.
constexpr const char* kElementIdKey = DUK_HIDDEN_SYMBOL("element");
constexpr const char* kStyleKey = DUK_HIDDEN_SYMBOL("style");
constexpr const char* kStyleOwnerKey = DUK_HIDDEN_SYMBOL("owner");

// Live timers one page may hold: each costs memory outside the script heap.
constexpr std::size_t kMaxTimers = 10000;
// Elements a tree walk wraps between looks at the budget.
constexpr std::size_t kElementsPerBudgetCheck = 1024;

// duk_to_string coerces the value in place, a number or object becoming its string form, and the
// bytes are then copied out.
std::string textOf(duk_hthread* ctx, duk_idx_t index) {
    duk_to_string(ctx, index);
    return ScriptContext::stringAt(ctx, index);
}

void pushText(duk_hthread* ctx, const std::string& text) { duk_push_lstring(ctx, text.data(), text.size()); }

// The page hands its tree out untyped; here it is read as the libxml2 document.
xmlDoc* treeOf(const HTMLPage& page) { return reinterpret_cast<xmlDoc*>(page.tree()); }

// "backgroundColor" <-> "background-color"
std::string cssName(std::string_view property) {
    // "borderTopWidth" gives "border-top-width"; every capital becomes a dash and its lower-case
    // letter.
    std::string out;
    for (char c : property) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            out += '-';
            out += char(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out;
}

// "background-color" gives "backgroundColor". A leading dash sets no capital because `out` is
// still empty, so "-webkit-x" gives "webkitX".
std::string scriptName(std::string_view property) {
    std::string out;
    bool upper = false;
    for (char c : property) {
        if (c == '-') {
            upper = !out.empty();
            continue;
        }
        out += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

void defineAccessor(duk_hthread* ctx, duk_idx_t object, const char* name, duk_c_function getter,
                    duk_c_function setter) {
    // Normalised before the name and the functions are pushed, since those pushes would shift a
    // negative index.
    object = duk_normalize_index(ctx, object);
    duk_push_string(ctx, name);
    duk_push_c_function(ctx, getter, 0);
    // Without a setter, a write to the property is ignored in sloppy code and throws a TypeError
    // in strict code, as for id and tagName.
    duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;
    if (setter) {
        duk_push_c_function(ctx, setter, 1);
        flags |= DUK_DEFPROP_HAVE_SETTER;
    }
    duk_def_prop(ctx, object, flags);
}

// Both template forms wrap each native function in budgeted, so every getter and setter counts
// against the script's budget.
template <duk_c_function getter>
void defineAccessor(duk_hthread* ctx, duk_idx_t object, const char* name) {
    defineAccessor(ctx, object, name, budgeted<getter>, nullptr);
}

template <duk_c_function getter, duk_c_function setter>
void defineAccessor(duk_hthread* ctx, duk_idx_t object, const char* name) {
    defineAccessor(ctx, object, name, budgeted<getter>, budgeted<setter>);
}

template <duk_c_function function>
void defineMethod(duk_hthread* ctx, duk_idx_t object, const char* name, duk_idx_t arguments) {
    object = duk_normalize_index(ctx, object);
    // `arguments` is the fixed count that Duktape pads or trims each call to, or DUK_VARARGS to
    // pass all of them.
    duk_push_c_function(ctx, budgeted<function>, arguments);
    duk_put_prop_string(ctx, object, name);
}

}  // namespace

struct PageDOM::Binding {
    // install stored the pointer. The PageDOM owns the context through context_, so no binding
    // runs after it is destroyed.
    static PageDOM& dom(duk_hthread* ctx) {
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, kDOMKey);
        auto* dom = static_cast<PageDOM*>(duk_get_pointer(ctx, -1));
        duk_pop_2(ctx);
        return *dom;
    }

    static std::shared_ptr<PageDOMHost> host(duk_hthread* ctx) {
        PageDOM& d = dom(ctx);
        // After close the host reads as gone, so no binding navigates, alerts, scrolls or reports
        // changes for a closed page.
        return d.closed_ ? nullptr : d.host_.lock();
    }

    // Runs `ask` with the host, if there is one. What the host does for the page (a command
    // it handles, an alert it shows) counts against the page's budget, as every binding's
    // work does (see budgeted).
    template <class Ask>
    static void askHost(duk_hthread* ctx, Ask ask) {
        if (auto h = host(ctx)) ask(*h);
    }

    // [ ] -> [ value ]: reads one stash member and leaves only that member on the stack.
    static void pushStashMember(duk_hthread* ctx, const char* key) {
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, key);
        duk_remove(ctx, -2);
    }

    // ---- Nodes: elements, and the text nodes scripts make

    static void pushNode(duk_hthread* ctx, xmlNode* node) {
        // A missing node, such as no body or no element with that id, reads as null.
        if (!node) {
            duk_push_null(ctx);
            return;
        }
        PageDOM& d = dom(ctx);
        pushStashMember(ctx, kElementsKey);
        // A node already wrapped gives back its wrapper, so reading it twice yields the same
        // object.
        if (auto it = d.elementIds_.find(node); it != d.elementIds_.end()) {
            duk_get_prop_index(ctx, -1, it->second);
            duk_remove(ctx, -2);
            return;
        }
        // Ids start at 1, since wrapperId returns 0 for anything that is no wrapper. Filling both
        // maps lets nodeAt and later pushNode calls find the node.
        std::uint32_t id = ++d.nextElementId_;
        duk_push_object(ctx);
        pushStashMember(ctx, node->type == XML_ELEMENT_NODE ? kElementPrototypeKey : kTextPrototypeKey);
        duk_set_prototype(ctx, -2);
        duk_push_uint(ctx, id);
        duk_put_prop_string(ctx, -2, kElementIdKey);
        // Stack [table, wrapper] becomes [table, wrapper, wrapper]; the copy is stored at `id` in
        // the table, and removing the table leaves [wrapper].
        duk_dup(ctx, -1);
        duk_put_prop_index(ctx, -3, id);
        duk_remove(ctx, -2);
        d.elementIds_[node] = id;
        d.elements_[id] = node;
    }

    static void pushElements(duk_hthread* ctx, const std::vector<xmlNode*>& nodes) {
        duk_idx_t array = duk_push_array(ctx);
        duk_uarridx_t i = 0;
        for (xmlNode* n : nodes) {
            pushNode(ctx, n);
            duk_put_prop_index(ctx, array, i++);
            // The budget is checked after every 1024 wrappers, so an enormous result ends the
            // script with its budget's error instead of first building the whole array.
            if (i % kElementsPerBudgetCheck == 0) ScriptContext::endScriptIfBudgetSpent(ctx);
        }
    }

    // The id of the node wrapper at `index`; 0 for anything else.
    static std::uint32_t wrapperId(duk_hthread* ctx, duk_idx_t index) {
        // A non-object, or an object without the hidden id, gives 0, an id that no wrapper has.
        if (!duk_is_object(ctx, index)) return 0;
        duk_get_prop_string(ctx, index, kElementIdKey);
        std::uint32_t id = duk_is_number(ctx, -1) ? duk_get_uint(ctx, -1) : 0;
        duk_pop(ctx);
        return id;
    }

    // The node the wrapper at `index` stands for; null for anything else, or a node that is gone.
    static xmlNode* nodeAt(duk_hthread* ctx, duk_idx_t index) {
        PageDOM& d = dom(ctx);
        // A wrapper whose id forgetChildren dropped finds nothing here, so it stands for null.
        auto it = d.elements_.find(wrapperId(ctx, index));
        return it == d.elements_.end() ? nullptr : static_cast<xmlNode*>(it->second);
    }

    static xmlNode* thisNode(duk_hthread* ctx) {
        duk_push_this(ctx);
        xmlNode* n = nodeAt(ctx, -1);
        duk_pop(ctx);
        return n;
    }

    // The element `this` stands for; null for anything else, or an element that is gone.
    static xmlNode* thisElement(duk_hthread* ctx) {
        xmlNode* n = thisNode(ctx);
        return n && n->type == XML_ELEMENT_NODE ? n : nullptr;
    }

    // Drops the wrappers of the nodes under `node` (not itself), which are about to be freed.
    static void forgetChildren(duk_hthread* ctx, xmlNode* node) {
        // Only the children's subtrees are walked; the node itself keeps its wrapper, because only
        // its children are replaced.
        PageDOM& d = dom(ctx);
        std::vector<std::uint32_t> gone;
        for (xmlNode* c = node->children; c; c = c->next)
            html::walk(c, [&](const xmlNode* n) {
                if (auto it = d.elementIds_.find(n); it != d.elementIds_.end()) {
                    gone.push_back(it->second);
                    // The id leaves both maps, and below it leaves the stash table too, so a
                    // script still holding such a wrapper gets null from nodeAt instead of a freed
                    // node.
                    d.elements_.erase(it->second);
                    d.elementIds_.erase(it);
                }
                return true;
            });
        if (gone.empty()) return;
        pushStashMember(ctx, kElementsKey);
        for (std::uint32_t id : gone) duk_del_prop_index(ctx, -1, id);
        duk_pop(ctx);
    }

    static duk_ret_t pageTooLarge(duk_hthread* ctx) { return duk_range_error(ctx, "page too large"); }

    // Replaces the children of `node` by `change`, keeping the tree within its cap.
    template <class Change>
    static void changeChildren(duk_hthread* ctx, xmlNode* node, Change change) {
        PageDOM& d = dom(ctx);
        xmlDoc* doc = treeOf(d.page_);
        forgetChildren(ctx, node);
        std::size_t before = html::subtreeWeight(node);
        change(doc, node);
        std::size_t after = html::subtreeWeight(node);
        // Example: a tree of 1000 whose changed subtree went from 200 to 500 ends at 1300. The min
        // keeps the subtraction from going below zero.
        d.treeBytes_ = d.treeBytes_ - std::min(d.treeBytes_, before) + after;
        if (auto h = host(ctx)) h->pageChanged();
        // Over the cap, the new children give way to empty text, the count drops by what that
        // removed, and a RangeError is thrown; that call does not return.
        if (d.treeBytes_ > d.treeCap_) {
            html::replaceChildrenWithText(doc, node, "");
            d.treeBytes_ -= std::min(d.treeBytes_, after - html::subtreeWeight(node));
            pageTooLarge(ctx);
        }
    }

    static duk_ret_t getInnerHTML(duk_hthread* ctx) {
        xmlNode* n = thisElement(ctx);
        // Read on anything but an element, the getters give the empty string.
        pushText(ctx, n ? html::innerHTML(treeOf(dom(ctx).page_), n) : std::string());
        return 1;
    }
    static duk_ret_t setInnerHTML(duk_hthread* ctx) {
        std::string markup = textOf(ctx, 0);
        if (xmlNode* n = thisElement(ctx)) {
            // Refused before the parser sees it, since parsing alone can take seconds and
            // hundreds of megabytes (see html::markupRefusal); the room is the cap less the
            // rest of the tree.
            PageDOM& d = dom(ctx);
            // Example: a tree of 10 000 against a cap of 60 000, with this element's subtree at 2
            // 000: rest is 8 000, which leaves 52 000 for the new markup.
            std::size_t rest = d.treeBytes_ - std::min(d.treeBytes_, html::subtreeWeight(n));
            // Looked at and read with the script's budget looked at as they go, so that a
            // long fragment ends with the script instead of after it.
            auto withinBudget = [&d] { return !d.context_->budgetSpent(); };
            auto refusal = html::markupRefusal(markup, d.treeCap_ - std::min(d.treeCap_, rest), withinBudget);
            if (!withinBudget()) return 0;  // the script ends with the budget's error
            if (refusal) return duk_range_error(ctx, "%s", refusal->c_str());
            // Inside changeChildren the old children's wrappers are forgotten before the markup is
            // parsed, so wrappers that scripts still hold for them read as null afterwards.
            changeChildren(ctx, n, [&](xmlDoc* doc, xmlNode* node) {
                html::replaceChildrenWithHTML(doc, node, markup, withinBudget);
            });
        }
        return 0;
    }
    static duk_ret_t getInnerText(duk_hthread* ctx) {
        xmlNode* n = thisElement(ctx);
        pushText(ctx, n ? html::visibleText(n) : std::string());
        return 1;
    }
    static duk_ret_t getTextContent(duk_hthread* ctx) {
        xmlNode* n = thisElement(ctx);
        pushText(ctx, n ? html::textContent(n) : std::string());
        return 1;
    }
    static duk_ret_t setText(duk_hthread* ctx) {
        std::string text = textOf(ctx, 0);
        // Serves both innerText and textContent for elements: every child is replaced by one text
        // node.
        if (xmlNode* n = thisElement(ctx))
            changeChildren(ctx, n, [&](xmlDoc* doc, xmlNode* node) { html::replaceChildrenWithText(doc, node, text); });
        return 0;
    }
    static duk_ret_t getId(duk_hthread* ctx) {
        xmlNode* n = thisElement(ctx);
        // An element without an id attribute reads as the empty string.
        pushText(ctx, n ? html::attribute(n, "id").value_or("") : std::string());
        return 1;
    }
    static duk_ret_t getTagName(duk_hthread* ctx) {
        xmlNode* n = thisElement(ctx);
        // Upper-cased as tagName is read in HTML, while createElement stores names in lower case:
        // createElement("Div").tagName is "DIV".
        std::string name = n && n->name ? reinterpret_cast<const char*>(n->name) : "";
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        pushText(ctx, name);
        return 1;
    }
    static duk_ret_t getAttribute(duk_hthread* ctx) {
        // Names are lower-cased on read, write and removal, so getAttribute("ID") finds id.
        std::string name = asciiLowercase(textOf(ctx, 0));
        xmlNode* n = thisElement(ctx);
        auto value = n ? html::attribute(n, name.c_str()) : std::nullopt;
        // An absent attribute gives null, not the empty string.
        if (value) pushText(ctx, *value);
        else duk_push_null(ctx);
        return 1;
    }
    static duk_ret_t setAttribute(duk_hthread* ctx) {
        std::string name = asciiLowercase(textOf(ctx, 0));
        std::string value = textOf(ctx, 1);
        xmlNode* n = thisElement(ctx);
        // A name that coerces to empty is ignored, as is a `this` that is no live element.
        if (!n || name.empty()) return 0;
        changeAttribute(ctx, n, name, value);
        attributeChanged(ctx, name);
        return 0;
    }
    static duk_ret_t removeAttribute(duk_hthread* ctx) {
        std::string name = asciiLowercase(textOf(ctx, 0));
        xmlNode* n = thisElement(ctx);
        if (!n || name.empty()) return 0;
        changeAttribute(ctx, n, name, std::nullopt);
        attributeChanged(ctx, name);
        return 0;
    }
    // Gives the attribute `name` of `n` that value (none: removes it), the tree's weight
    // following: what it replaces is taken off, its name and nodes count as its value does.
    // A change that would take the tree past its cap is refused ("page too large").
    static void changeAttribute(duk_hthread* ctx, xmlNode* n, const std::string& name,
                                const std::optional<std::string>& value) {
        PageDOM& d = dom(ctx);
        // Example: cap 100, tree 90, an old value weighing 5 and a new one weighing 20. rest is
        // 85, and 85 + 20 = 105 > 100, so the change is refused and the old value stays, because
        // the throw comes before setAttribute. A removal is never refused.
        std::size_t before = html::attributeWeight(n, name.c_str());
        std::size_t rest = d.treeBytes_ - std::min(d.treeBytes_, before);
        if (value && rest + html::attributeWeight(name, *value) > d.treeCap_) pageTooLarge(ctx);
        html::setAttribute(n, name.c_str(), value);
        d.treeBytes_ = rest + html::attributeWeight(n, name.c_str());
    }
    // After an attribute of `this` changed.
    static void attributeChanged(duk_hthread* ctx, const std::string& name) {
        if (name == "style") {
            // The style object is read again from the attribute on its next use.
            duk_push_this(ctx);
            duk_del_prop_string(ctx, -1, kStyleKey);
            duk_pop(ctx);
        }
        if (auto h = host(ctx)) h->pageChanged();
    }
    static duk_ret_t getElementsByTagName(duk_hthread* ctx) {
        std::string tag = textOf(ctx, 0);
        xmlNode* n = thisElement(ctx);
        pushElements(ctx, n ? html::elementsByTagName(n, tag) : std::vector<xmlNode*>{});
        return 1;
    }

    // ---- Moving nodes: the tree and the nodes a script holds outside it

    // Errors named as pages expect to find them in `e.name`.
    static duk_ret_t domError(duk_hthread* ctx, const char* name, const char* message) {
        // The Error's `name` is replaced, so `e.name` reads, for instance, "NotFoundError".
        // duk_throw does not return.
        duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", message);
        duk_push_string(ctx, name);
        duk_put_prop_string(ctx, -2, "name");
        return duk_throw(ctx);
    }

    // The node at `index` for a binding that takes one: a TypeError for what is no node.
    static xmlNode* nodeArgument(duk_hthread* ctx, duk_idx_t index) {
        // A value with no wrapper id is a TypeError. A wrapper whose node is gone passes with a
        // null node, which callers treat as nothing to do.
        if (!wrapperId(ctx, index)) duk_type_error(ctx, "not a node");
        return nodeAt(ctx, index);
    }

    // Puts `child` among the children of `parent`, before `before` (one of them; null: last).
    // The caller has checked that `child` is not `parent` or one of its ancestors. A node
    // that leaves the page stays the page's, with the weight it adds to the tree's cap, until
    // the document ends, so moving nodes never grows what the page holds.
    static void moveNode(duk_hthread* ctx, xmlNode* parent, xmlNode* child, xmlNode* before) {
        PageDOM& d = dom(ctx);
        // A node in the tree is unlinked. One without a parent was detached and leaves detached_,
        // because the tree owns it again and the destructor must not free it.
        if (child->parent) xmlUnlinkNode(child);
        else d.detached_.erase(child);
        html::insertChild(parent, child, before);
        if (auto h = host(ctx)) h->pageChanged();
    }

    // element.insertBefore(node, before) and appendChild(node): the node, from wherever it was.
    static duk_ret_t insertBefore(duk_hthread* ctx) {
        // A `before` that was given but whose node is gone sets beforeIsGone, so the call does
        // nothing instead of appending at the end.
        xmlNode* before = duk_is_null_or_undefined(ctx, 1) ? nullptr : nodeArgument(ctx, 1);
        bool gone = !duk_is_null_or_undefined(ctx, 1) && !before;
        return insertNode(ctx, before, gone);
    }
    static duk_ret_t appendChild(duk_hthread* ctx) { return insertNode(ctx, nullptr, false); }
    static duk_ret_t insertNode(duk_hthread* ctx, xmlNode* before, bool beforeIsGone) {
        xmlNode* child = nodeArgument(ctx, 0);
        xmlNode* parent = thisElement(ctx);
        // The node argument is kept as the return value, as DOM insertions return the inserted
        // node.
        duk_dup(ctx, 0);
        // Nodes that are gone read as empty, and nothing is done with them.
        if (!parent || !child || beforeIsGone) return 1;
        // Walks up from the parent: putting a node into itself or into its own subtree would make
        // a cycle, so that is a HierarchyRequestError.
        for (xmlNode* a = parent; a; a = a->parent)
            if (a == child) return domError(ctx, "HierarchyRequestError", "the node contains the parent");
        if (before && before->parent != parent) return domError(ctx, "NotFoundError", "not a child of this element");
        // Inserting a node before itself keeps its place. The anchor becomes its next sibling,
        // because the child is unlinked before it is inserted.
        if (before == child) before = child->next;
        moveNode(ctx, parent, child, before);
        return 1;
    }
    static duk_ret_t removeChild(duk_hthread* ctx) {
        xmlNode* child = nodeArgument(ctx, 0);
        xmlNode* parent = thisElement(ctx);
        duk_dup(ctx, 0);
        if (!parent || !child) return 1;
        if (child->parent != parent) return domError(ctx, "NotFoundError", "not a child of this element");
        // The node goes into detached_, so the PageDOM frees it at the end unless it is put back.
        // Its weight stays counted against the cap.
        xmlUnlinkNode(child);
        dom(ctx).detached_.insert(child);
        if (auto h = host(ctx)) h->pageChanged();
        return 1;
    }

    // A node the page made: it is the page's, outside the tree, within the tree's cap.
    static duk_ret_t adopt(duk_hthread* ctx, xmlNode* node) {
        // A null from libxml2 means the allocation failed.
        if (!node) return duk_error(ctx, DUK_ERR_ERROR, "alloc failed");
        PageDOM& d = dom(ctx);
        std::size_t weight = html::subtreeWeight(node);
        // Over the cap, the new node is freed at once, before the throw, because it belongs to no
        // tree and to no set yet.
        if (d.treeBytes_ + weight > d.treeCap_) {
            xmlFreeNode(node);
            return pageTooLarge(ctx);
        }
        d.treeBytes_ += weight;
        d.detached_.insert(node);
        pushNode(ctx, node);
        return 1;
    }
    // An element name as markup spells it: a letter, then letters, digits, '-', '_', '.' or ':'.
    static bool isElementName(std::string_view name) {
        // "my-widget" and "svg:rect" pass; "1a" and "a b" raise InvalidCharacterError.
        if (name.empty() || !isASCIILetter(name[0])) return false;
        return std::all_of(name.begin(), name.end(), [](char c) {
            return isASCIILetter(c) || isASCIIDigit(c) || c == '-' || c == '_' || c == '.' || c == ':';
        });
    }
    static duk_ret_t createElement(duk_hthread* ctx) {
        std::string name = asciiLowercase(textOf(ctx, 0));
        if (!isElementName(name)) return domError(ctx, "InvalidCharacterError", "not an element name");
        return adopt(ctx, xmlNewDocNode(treeOf(dom(ctx).page_), nullptr, reinterpret_cast<const xmlChar*>(name.c_str()), nullptr));
    }
    static duk_ret_t createTextNode(duk_hthread* ctx) {
        std::string text = textOf(ctx, 0);
        PageDOM& d = dom(ctx);
        // The text's length is checked before allocating, and adopt then checks the node's full
        // weight.
        if (d.treeBytes_ + text.size() > d.treeCap_) return pageTooLarge(ctx);
        return adopt(ctx, xmlNewDocText(treeOf(d.page_), reinterpret_cast<const xmlChar*>(text.c_str())));
    }

    // ---- text nodes

    static xmlNode* thisText(duk_hthread* ctx) {
        xmlNode* n = thisNode(ctx);
        return n && n->type == XML_TEXT_NODE ? n : nullptr;
    }
    static duk_ret_t getNodeText(duk_hthread* ctx) {
        xmlNode* n = thisText(ctx);
        pushText(ctx, n ? html::textContent(n) : std::string());
        return 1;
    }
    static duk_ret_t setNodeText(duk_hthread* ctx) {
        std::string text = textOf(ctx, 0);
        xmlNode* n = thisText(ctx);
        if (!n) return 0;
        PageDOM& d = dom(ctx);
        std::size_t before = html::subtreeWeight(n);
        // Example: tree 500, cap 600, this node weighing 40, new text of 150: 460 + 150 = 610 >
        // 600, so it is refused.
        if (d.treeBytes_ - std::min(d.treeBytes_, before) + text.size() > d.treeCap_) return pageTooLarge(ctx);
        xmlNodeSetContent(n, reinterpret_cast<const xmlChar*>(text.c_str()));
        d.treeBytes_ = d.treeBytes_ - std::min(d.treeBytes_, before) + html::subtreeWeight(n);
        if (auto h = host(ctx)) h->pageChanged();
        return 0;
    }

    // ---- style: a plain object behind a proxy that writes it back to the style attribute

    static duk_ret_t getStyle(duk_hthread* ctx) {
        duk_push_this(ctx);
        if (!duk_is_object(ctx, -1)) return 0;
        // A cached proxy is returned until the style attribute changes through setAttribute or
        // removeAttribute, which drop it.
        if (duk_get_prop_string(ctx, -1, kStyleKey)) return 1;
        duk_pop(ctx);
        xmlNode* n = thisElement(ctx);
        duk_idx_t target = duk_push_object(ctx);
        std::string declarations = n ? html::attribute(n, "style").value_or("") : std::string();
        std::size_t at = 0;
        // `<=` lets the last declaration be read even without a trailing ';'. "color: red;
        // margin:0" gives {color: "red", margin: "0"}, and "background-color" becomes
        // backgroundColor.
        while (at <= declarations.size()) {
            std::size_t end = std::min(declarations.find(';', at), declarations.size());
            std::string_view item = std::string_view(declarations).substr(at, end - at);
            if (auto colon = item.find(':'); colon != std::string_view::npos) {
                std::string property = asciiLowercase(html::trim(item.substr(0, colon)));
                std::string value = html::trim(item.substr(colon + 1));
                if (!property.empty()) {
                    pushText(ctx, value);
                    duk_put_prop_string(ctx, target, scriptName(property).c_str());
                }
            }
            at = end + 1;
        }
        // The handler keeps the owner wrapper under a hidden key, so the set trap can find its
        // element from `this`.
        duk_push_object(ctx);  // the handler
        duk_push_c_function(ctx, budgeted<setStyleProperty>, 4);
        duk_put_prop_string(ctx, -2, "set");
        duk_push_this(ctx);
        duk_put_prop_string(ctx, -2, kStyleOwnerKey);
        // [this, target, handler] becomes [this, proxy]; a copy of the proxy is then cached on the
        // element wrapper under the hidden style key.
        duk_push_proxy(ctx, 0);
        duk_dup_top(ctx);
        duk_put_prop_string(ctx, -3, kStyleKey);
        return 1;
    }

    // The proxy's set trap: (target, key, value, receiver), with the handler as `this`.
    static duk_ret_t setStyleProperty(duk_hthread* ctx) {
        // The value is stored on the target first, so reads through the proxy see it; after that
        // the whole target is written back.
        duk_dup(ctx, 1);
        duk_dup(ctx, 2);
        duk_put_prop(ctx, 0);
        // The owner element of this style: the handler knows it.
        duk_push_this(ctx);
        duk_get_prop_string(ctx, -1, kStyleOwnerKey);
        xmlNode* n = nodeAt(ctx, -1);
        duk_pop_2(ctx);
        if (n) {
            std::string attribute;
            duk_enum(ctx, 0, DUK_ENUM_OWN_PROPERTIES_ONLY);
            // Every own string key with a non-empty value becomes one declaration:
            // {backgroundColor: "red", width: "3px"} gives "background-color: red; width: 3px;".
            // Setting a property to "" or null leaves it out.
            while (duk_next(ctx, -1, 1)) {
                if (duk_is_string(ctx, -2) && !duk_is_null_or_undefined(ctx, -1)) {
                    std::string value = textOf(ctx, -1);
                    if (!value.empty()) {
                        if (!attribute.empty()) attribute += ' ';
                        attribute += cssName(ScriptContext::stringAt(ctx, -2)) + ": " + value + ";";
                    }
                }
                duk_pop_2(ctx);
            }
            duk_pop(ctx);
            // Not attributeChanged: the style object stays the one the script holds.
            changeAttribute(ctx, n, "style", attribute.empty() ? std::nullopt : std::optional<std::string>(attribute));
            if (auto h = host(ctx)) h->pageChanged();
        }
        // Returning true tells the proxy the set succeeded, so strict code does not throw.
        duk_push_true(ctx);
        return 1;
    }

    // ---- document

    static duk_ret_t getTitle(duk_hthread* ctx) {
        pushText(ctx, dom(ctx).page_.title());
        return 1;
    }
    static duk_ret_t setTitle(duk_hthread* ctx) {
        std::string title = textOf(ctx, 0);
        xmlDoc* doc = treeOf(dom(ctx).page_);
        // A page without a title element gets one: an html root if the document has none, a head
        // placed first in the root if none exists, then a title in that head. A failed allocation
        // ends quietly.
        xmlNode* element = html::findFirst(doc, [](const xmlNode* n) { return html::isElement(n, "title"); });
        if (!element) {
            xmlNode* root = xmlDocGetRootElement(doc);
            if (!root) {
                root = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("html"), nullptr);
                if (!root) return 0;
                xmlDocSetRootElement(doc, root);
            }
            xmlNode* head = html::findFirst(doc, [](const xmlNode* n) { return html::isElement(n, "head"); });
            if (!head) {
                head = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar*>("head"), nullptr);
                if (!head) return 0;
                if (root->children) xmlAddPrevSibling(root->children, head);
                else xmlAddChild(root, head);
            }
            element = xmlNewChild(head, nullptr, reinterpret_cast<const xmlChar*>("title"), nullptr);
            if (!element) return 0;
        }
        // Only the title's children pass through changeChildren and are weighed there.
        changeChildren(ctx, element, [&](xmlDoc* d, xmlNode* node) { html::replaceChildrenWithText(d, node, title); });
        return 0;
    }
    static duk_ret_t getBody(duk_hthread* ctx) {
        // Gives the first body in document order, or null when the page has none.
        pushNode(ctx, html::findFirst(treeOf(dom(ctx).page_), [](const xmlNode* n) { return html::isElement(n, "body"); }));
        return 1;
    }
    static duk_ret_t getElementById(duk_hthread* ctx) {
        std::string id = textOf(ctx, 0);
        pushNode(ctx, html::elementWithId(treeOf(dom(ctx).page_), id));
        return 1;
    }
    static duk_ret_t documentElementsByTagName(duk_hthread* ctx) {
        std::string tag = textOf(ctx, 0);
        // Starting from the document node searches the whole tree.
        pushElements(ctx, html::elementsByTagName(reinterpret_cast<xmlNode*>(treeOf(dom(ctx).page_)), tag));
        return 1;
    }

    // ---- window

    static duk_ret_t getLocation(duk_hthread* ctx) {
        pushStashMember(ctx, kLocationKey);
        return 1;
    }
    static duk_ret_t getHref(duk_hthread* ctx) {
        auto h = host(ctx);
        // With no host, or after close, the address reads "about:blank".
        pushText(ctx, h ? h->pageAddress() : "about:blank");
        return 1;
    }
    static duk_ret_t navigate(duk_hthread* ctx) {
        std::string href = textOf(ctx, 0);
        // Writing location, location.href or document.location all come here. The request goes to
        // the host, and the script carries on.
        askHost(ctx, [&](PageDOMHost& h) { h.pageAsksToNavigate(href); });
        return 0;
    }
    static duk_ret_t open(duk_hthread* ctx) {
        if (!duk_is_undefined(ctx, 0)) {
            std::string href = textOf(ctx, 0);
            if (!href.empty()) askHost(ctx, [&](PageDOMHost& h) { h.pageAsksToNavigate(href); });
        }
        // Always returns null; no window object is made.
        duk_push_null(ctx);
        return 1;
    }
    static duk_ret_t alert(duk_hthread* ctx) {
        // alert() with no argument shows an empty message rather than "undefined".
        std::string message = duk_is_undefined(ctx, 0) ? std::string() : textOf(ctx, 0);
        askHost(ctx, [&](PageDOMHost& h) { h.pageAlert(message); });
        return 0;
    }
    // window.scrollTo(x, y) and scrollBy(dx, dy): a coordinate that is no number stays, and
    // none goes above the page's top or left edge.
    static duk_ret_t scrollTo(duk_hthread* ctx) { return scroll(ctx, false); }
    static duk_ret_t scrollBy(duk_hthread* ctx) { return scroll(ctx, true); }
    static duk_ret_t scroll(duk_hthread* ctx, bool relative) {
        auto h = host(ctx);
        if (!h) return 0;
        Point offset = h->pageScrollOffset();
        double* coordinates[] = {&offset.x, &offset.y};
        // Example: an offset of (100, 50) and scrollBy(-150, NaN): x becomes max(0, -50) = 0, and
        // y stays at 50.
        for (int i = 0; i < 2; ++i) {
            double value = duk_to_number(ctx, i);
            if (std::isfinite(value)) *coordinates[i] = std::max(0.0, relative ? *coordinates[i] + value : value);
        }
        h->pageScrollTo(offset);
        return 0;
    }
    static duk_ret_t consoleLog(duk_hthread* ctx) {
        std::string line;
        for (duk_idx_t i = 0, n = duk_get_top(ctx); i < n; ++i) {
            if (i) line += ' ';
            // Each argument is coerced to a string, and the strings are joined with single spaces.
            line += textOf(ctx, i);
        }
        log("JavaScript console: %@", logExcerpt(line));
        return 0;
    }

    // ---- timers

    static duk_ret_t setTimer(duk_hthread* ctx, bool repeats) {
        PageDOM& d = dom(ctx);
        // A closed page gets undefined. A stopped page gets id 0, which clearTimer ignores.
        if (d.closed_) return 0;
        if (d.isStopped()) {
            duk_push_uint(ctx, 0);
            return 1;
        }
        // The count is of live timers only: a one-shot that fired and a cleared timer leave the
        // map.
        if (d.timers_.size() >= kMaxTimers) return duk_range_error(ctx, "too many timers");
        duk_idx_t count = duk_get_top(ctx);
        if (count == 0) return duk_type_error(ctx, "timer without a handler");
        // A negative or non-finite delay becomes 0, and the delay is held at 2^31−1 ms at most. An
        // interval fires at most every 4 ms.
        double milliseconds = count > 1 ? duk_to_number(ctx, 1) : 0;
        if (!std::isfinite(milliseconds) || milliseconds < 0) milliseconds = 0;
        milliseconds = std::min(milliseconds, 2147483647.0);
        double seconds = milliseconds / 1000;
        if (repeats) seconds = std::max(seconds, 0.004);
        // [handler, arguments...], kept where scripts cannot reach it.
        duk_idx_t entry = duk_push_array(ctx);
        duk_dup(ctx, 0);
        // A handler that is not a function is kept as its string, which is compiled and evaluated
        // when the timer fires.
        if (!duk_is_function(ctx, -1)) duk_to_string(ctx, -1);
        duk_put_prop_index(ctx, entry, 0);
        for (duk_idx_t i = 2; i < count; ++i) {
            duk_dup(ctx, i);
            duk_put_prop_index(ctx, entry, duk_uarridx_t(i - 1));
        }
        std::uint32_t id = ++d.nextTimerId_;
        pushStashMember(ctx, kTimersKey);
        duk_dup(ctx, entry);
        duk_put_prop_index(ctx, -2, id);
        duk_pop(ctx);
        // The callback holds the PageDOM weakly, so a timer outliving it does nothing. fireTimer
        // looks the id up again, so a cleared timer does nothing either.
        d.timers_[id] = Timer::scheduled(seconds, repeats, [weak = d.weak_from_this(), id](Timer&) {
            if (auto page = weak.lock()) page->fireTimer(id);
        });
        duk_push_uint(ctx, id);
        return 1;
    }
    static duk_ret_t setTimeout(duk_hthread* ctx) { return setTimer(ctx, false); }
    static duk_ret_t setInterval(duk_hthread* ctx) { return setTimer(ctx, true); }
    static duk_ret_t clearTimer(duk_hthread* ctx) {
        if (!duk_is_number(ctx, 0)) return 0;
        double value = duk_get_number(ctx, 0);
        // Ids run from 1 to the largest uint32. A fraction is cut off by the cast, so
        // clearTimeout(3.7) clears timer 3.
        if (!(value >= 1 && value <= 4294967295.0)) return 0;
        dom(ctx).dropTimer(ctx, std::uint32_t(value));
        return 0;
    }
};

// ---- PageDOM

std::shared_ptr<PageDOM> PageDOM::create(HTMLPage page, std::weak_ptr<PageDOMHost> host, ScriptLimits limits,
                                         std::shared_ptr<PageAccount> account, std::optional<std::size_t> treeBytes) {
    // Only a PageDOM that opened its own account registers to close itself when that account is
    // spent.
    bool ownAccount = !account;
    if (ownAccount) account = std::make_shared<PageAccount>(limits);
    std::shared_ptr<PageDOM> dom(new PageDOM(std::move(page), std::move(host), limits, account, treeBytes));
    if (ownAccount)
        account->addWhenSpent(dom, [weak = std::weak_ptr<PageDOM>(dom)] {
            auto page = weak.lock();
            if (!page) return;
            auto host = page->host_.lock();
            logPageStopped(host ? host->pageAddress() : "about:blank");
            page->close();
        });
    // Bindings are installed before the body's handlers, which are compiled into the same context
    // as window.onload and window.onunload.
    dom->install();
    dom->installBodyHandlers();
    return dom;
}

PageDOM::PageDOM(HTMLPage page, std::weak_ptr<PageDOMHost> host, ScriptLimits limits, std::shared_ptr<PageAccount> account,
                 std::optional<std::size_t> treeBytes)
    : page_(std::move(page)), host_(std::move(host)), context_(std::make_unique<ScriptContext>(limits, std::move(account))) {
    // A given weight saves walking the tree again. The cap leaves heapBytes of growth: a tree
    // weighing 40 000 with heapBytes 1 000 000 may grow to 1 040 000.
    treeBytes_ = treeBytes ? *treeBytes : html::subtreeWeight(reinterpret_cast<xmlNode*>(treeOf(page_)));
    treeCap_ = treeBytes_ + limits.heapBytes;
}

PageDOM::~PageDOM() {
    // The pending dispatches, which were built on the context, are dropped first.
    loading_.reset();
    unloading_.reset();
    close();
    // Nodes the page made or removed and never put back belong to no tree, so they are freed here.
    for (void* node : detached_) xmlFreeNode(static_cast<xmlNode*>(node));
}

bool PageDOM::loadStep() {
    using page_events::PageEvent;
    // The first call starts DOMContentLoaded. Each call runs at most one handler that was actually
    // called and returns true while more remain, so the caller can run the rest on later passes.
    // After the last DOMContentLoaded handler comes Load, with the same address.
    if (!loaded_) {
        loaded_ = true;
        // loaded_ is set before the mayRun check, so a page that may not run never starts loading
        // on a later call.
        if (!mayRun()) return false;
        auto host = host_.lock();
        loadAddress_ = host ? host->pageAddress() : "about:blank";
        loading_ = std::make_unique<page_events::Dispatch>(*context_, PageEvent::DOMContentLoaded, loadAddress_);
    }
    // keep holds this PageDOM alive for the whole step, whatever the handlers do to its other
    // owners.
    auto keep = shared_from_this();
    bool called = false;
    while (loading_ && mayRun()) {
        if (loading_->hasNext()) {
            if (called) return true;  // the next handler on a later pass
            called = loading_->callNext();
            continue;
        }
        bool contentLoaded = loading_->event() == PageEvent::DOMContentLoaded;
        loading_.reset();
        if (contentLoaded) loading_ = std::make_unique<page_events::Dispatch>(*context_, PageEvent::Load, loadAddress_);
    }
    loading_.reset();
    return false;
}

bool PageDOM::unloadStep() {
    if (!unloaded_) {
        unloaded_ = true;
        if (!mayRun()) return false;
        auto host = host_.lock();
        unloading_ = std::make_unique<page_events::Dispatch>(*context_, page_events::PageEvent::Unload,
                                                             host ? host->pageAddress() : "about:blank");
    }
    auto keep = shared_from_this();
    // Unload runs one handler per call and returns true only while the page may still run and
    // another handler remains.
    if (unloading_ && mayRun() && unloading_->callNext() && mayRun() && unloading_->hasNext()) return true;
    unloading_.reset();
    return false;
}

// The body's onload and onunload attributes are the window's handlers, as if the body were
// read before the page's first script: a script that sets window.onload replaces the
// attribute's. Each is compiled as a function of `event`.
void PageDOM::installBodyHandlers() {
    xmlNode* body = html::findFirst(treeOf(page_), [](const xmlNode* n) { return html::isElement(n, "body"); });
    if (!body) return;
    auto host = host_.lock();
    std::string address = host ? host->pageAddress() : "about:blank";
    for (const char* name : {"onload", "onunload"}) {
        auto source = html::attribute(body, name);
        if (!source) continue;
        // Example: onload="start()" compiles as "function (event) {\nstart()\n}", named "onload
        // attribute of" plus the address, and becomes window.onload.
        std::string function = concatenated("function (event) {\n", *source, "\n}");
        std::string origin = concatenated(name, " attribute of ", address);
        context_->enter(origin, [&](duk_hthread* ctx) {
            duk_push_lstring(ctx, origin.data(), origin.size());
            duk_compile_lstring_filename(ctx, DUK_COMPILE_FUNCTION, function.data(), function.size());
            duk_put_global_string(ctx, name);
        });
    }
}

void PageDOM::close() {
    // From here on no binding reaches the host, setTimer returns undefined, and every timer is
    // invalidated.
    closed_ = true;
    invalidateTimers();
}

void PageDOM::invalidateTimers() {
    // The map is moved out, so timers_ is already empty while each timer is invalidated.
    auto timers = std::move(timers_);
    for (auto& [id, timer] : timers) timer->invalidate();
}

void PageDOM::install() {
    using B = Binding;
    context_->enter("page set-up", [&](duk_hthread* ctx) {
        duk_push_global_stash(ctx);
        duk_push_pointer(ctx, this);
        duk_put_prop_string(ctx, -2, kDOMKey);
        duk_push_array(ctx);  // ids count up from 1: the engine keeps them in a dense part
        duk_put_prop_string(ctx, -2, kElementsKey);
        duk_push_object(ctx);
        duk_put_prop_string(ctx, -2, kTimersKey);

        // Every element wrapper inherits this prototype; the absent-member accessors come last,
        // and the prototype is then stored in the stash.
        duk_idx_t element = duk_push_object(ctx);
        defineAccessor<B::getInnerHTML, B::setInnerHTML>(ctx, element, "innerHTML");
        defineAccessor<B::getInnerText, B::setText>(ctx, element, "innerText");
        defineAccessor<B::getTextContent, B::setText>(ctx, element, "textContent");
        defineAccessor<B::getId>(ctx, element, "id");
        defineAccessor<B::getTagName>(ctx, element, "tagName");
        defineAccessor<B::getStyle>(ctx, element, "style");
        defineMethod<B::getAttribute>(ctx, element, "getAttribute", 1);
        defineMethod<B::setAttribute>(ctx, element, "setAttribute", 2);
        defineMethod<B::removeAttribute>(ctx, element, "removeAttribute", 1);
        defineMethod<B::getElementsByTagName>(ctx, element, "getElementsByTagName", 1);
        defineMethod<B::appendChild>(ctx, element, "appendChild", 1);
        defineMethod<B::insertBefore>(ctx, element, "insertBefore", 2);
        defineMethod<B::removeChild>(ctx, element, "removeChild", 1);
        page_absent_members::install(ctx, element, page_absent_members::Holder::elements);
        duk_put_prop_string(ctx, -2, kElementPrototypeKey);

        // Text wrappers get only textContent, which reads and writes the text itself.
        duk_idx_t text = duk_push_object(ctx);
        defineAccessor<B::getNodeText, B::setNodeText>(ctx, text, "textContent");
        duk_put_prop_string(ctx, -2, kTextPrototypeKey);

        duk_idx_t location = duk_push_object(ctx);
        // href reads the host's address and navigates when written; toString gives the same
        // address, so string concatenation with location works.
        defineAccessor<B::getHref, B::navigate>(ctx, location, "href");
        defineMethod<B::getHref>(ctx, location, "toString", 0);
        duk_put_prop_string(ctx, -2, kLocationKey);
        duk_pop(ctx);  // the stash

        duk_push_global_object(ctx);
        duk_idx_t window = duk_get_top_index(ctx);
        // window and self are the global object itself.
        for (const char* name : {"window", "self"}) {
            duk_push_global_object(ctx);
            duk_put_prop_string(ctx, window, name);
        }
        // window.location and document.location give the same stash object, and writing either one
        // navigates.
        defineAccessor<B::getLocation, B::navigate>(ctx, window, "location");

        duk_idx_t document = duk_push_object(ctx);
        defineAccessor<B::getTitle, B::setTitle>(ctx, document, "title");
        defineAccessor<B::getBody>(ctx, document, "body");
        defineAccessor<B::getLocation, B::navigate>(ctx, document, "location");
        defineMethod<B::getElementById>(ctx, document, "getElementById", 1);
        defineMethod<B::documentElementsByTagName>(ctx, document, "getElementsByTagName", 1);
        defineMethod<B::createElement>(ctx, document, "createElement", 1);
        defineMethod<B::createTextNode>(ctx, document, "createTextNode", 1);
        page_events::install(ctx);
        page_absent_members::install(ctx, document, page_absent_members::Holder::document);
        duk_put_prop_string(ctx, window, "document");

        defineMethod<B::open>(ctx, window, "open", DUK_VARARGS);
        defineMethod<B::alert>(ctx, window, "alert", 1);
        defineMethod<B::scrollTo>(ctx, window, "scrollTo", 2);
        defineMethod<B::scrollBy>(ctx, window, "scrollBy", 2);
        // Timers take any number of arguments: the handler, the delay, then extra arguments handed
        // to the handler.
        defineMethod<B::setTimeout>(ctx, window, "setTimeout", DUK_VARARGS);
        defineMethod<B::setInterval>(ctx, window, "setInterval", DUK_VARARGS);
        defineMethod<B::clearTimer>(ctx, window, "clearTimeout", 1);
        defineMethod<B::clearTimer>(ctx, window, "clearInterval", 1);

        duk_idx_t console = duk_push_object(ctx);
        defineMethod<B::consoleLog>(ctx, console, "log", DUK_VARARGS);
        duk_put_prop_string(ctx, window, "console");

        duk_push_object(ctx);
        pushText(ctx, URLConnection::defaultUserAgent());
        duk_put_prop_string(ctx, -2, "userAgent");
        duk_put_prop_string(ctx, window, "navigator");

        duk_push_object(ctx);
        // The screen's size is read once, at set-up.
        duk_push_number(ctx, Screen::bounds().size.width);
        duk_put_prop_string(ctx, -2, "width");
        duk_push_number(ctx, Screen::bounds().size.height);
        duk_put_prop_string(ctx, -2, "height");
        duk_put_prop_string(ctx, window, "screen");
        duk_pop(ctx);  // the global object
    });
}

bool PageDOM::run(std::string_view source, std::string_view origin) {
    // When mayRun says no, nothing runs and false comes back.
    if (!mayRun()) return false;
    auto keep = shared_from_this();
    return context_->run(source, origin);
}

std::string PageDOM::evaluate(std::string_view source) {
    // "" comes back when the page may not run.
    if (!mayRun()) return "";
    auto keep = shared_from_this();
    return context_->evaluate(source, "evaluated script");
}

void PageDOM::dropTimer(duk_hthread* ctx, std::uint32_t id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The timer is invalidated before its stash entry goes, so it cannot fire again and its
    // handler and arguments are released.
    it->second->invalidate();
    timers_.erase(it);
    Binding::pushStashMember(ctx, kTimersKey);
    duk_del_prop_index(ctx, -1, id);
    duk_pop(ctx);
}

void PageDOM::fireTimer(std::uint32_t id) {
    // A page that may no longer run drops all its timers when the first one fires.
    if (!mayRun()) {
        invalidateTimers();
        return;
    }
    // A timer cleared after it was scheduled has no entry here and does nothing.
    if (!timers_.count(id)) return;
    auto keep = shared_from_this();
    auto host = host_.lock();
    if (!host) return;
    context_->enter("timer of " + host->pageAddress(), [&](duk_hthread* ctx) {
        Binding::pushStashMember(ctx, kTimersKey);
        duk_get_prop_index(ctx, -1, id);
        duk_remove(ctx, -2);
        if (!duk_is_array(ctx, -1)) {
            duk_pop(ctx);
            return;
        }
        auto it = timers_.find(id);
        // A one-shot is dropped before its handler runs, so a clearTimeout from inside the handler
        // finds it already gone. The entry array stays on the stack for the call.
        if (it != timers_.end() && !it->second->repeats()) dropTimer(ctx, id);
        duk_idx_t entry = duk_get_top_index(ctx);
        duk_get_prop_index(ctx, entry, 0);
        if (duk_is_function(ctx, -1)) {
            duk_size_t length = duk_get_length(ctx, entry);
            // The extra arguments at entry indices 1 and up are pushed after the function:
            // setTimeout(f, 10, a, b) calls f(a, b).
            for (duk_uarridx_t i = 1; i < length; ++i) duk_get_prop_index(ctx, entry, i);
            duk_call(ctx, duk_idx_t(length - 1));
        } else {
            std::string source = ScriptContext::stringAt(ctx, -1);
            duk_push_string(ctx, "timer");
            duk_compile_lstring_filename(ctx, DUK_COMPILE_EVAL, source.data(), source.size());
            duk_call(ctx, 0);
            // Removing the compiled function leaves [entry, result], as in the function case, so
            // one pop_2 clears both.
            duk_remove(ctx, -2);
        }
        duk_pop_2(ctx);
    });
    // A timer whose callback ran out of time would hold the main thread a budget at a time
    // until the page's account is spent: it goes (an interval too), and the page's others stay.
    if (mayRun() && context_->ranOutOfTime()) context_->enter("timer", [&](duk_hthread* ctx) { dropTimer(ctx, id); });
}

}  // namespace platform
