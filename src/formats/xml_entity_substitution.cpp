#include "src/formats/xml_entity_substitution.h"

#include <libxml/entities.h>
#include <libxml/hash.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

class SubstitutionCounter {
public:
    SubstitutionCounter(xmlDocPtr document, std::size_t stopAbove) : document_(document), stopAbove_(stopAbove) {}

    // The substitution made by reading the nodes from `first` on, and all below them.
    std::size_t ofNodes(xmlNodePtr first) {
        std::size_t total = 0;
        std::vector<xmlNodePtr> pending;
        for (xmlNodePtr n = first; n; n = n->next) pending.push_back(n);
        while (!pending.empty() && total <= stopAbove_) {
            xmlNodePtr node = pending.back();
            pending.pop_back();
            if (node->type == XML_ENTITY_REF_NODE) {
                total += ofEntity(node);
                continue;  // its children are the entity's declaration, not the document's
            }
            if (node->type == XML_ELEMENT_NODE)
                for (xmlAttrPtr a = node->properties; a; a = a->next)
                    for (xmlNodePtr c = a->children; c; c = c->next) pending.push_back(c);
            for (xmlNodePtr c = node->children; c; c = c->next) pending.push_back(c);
        }
        return total;
    }

private:
    // What one reference substitutes: the entity's text, with the entities it refers to
    // substituted in turn (each entity measured once).
    std::size_t ofEntity(xmlNodePtr reference) {
        xmlEntityPtr entity = xmlGetDocEntity(document_, reference->name);
        if (!entity || entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) return 0;
        auto known = measured_.find(entity);
        if (known != measured_.end()) return known->second;
        measured_[entity] = 0;  // a reference back to itself substitutes nothing more
        std::size_t size = entity->length > 0 ? std::size_t(entity->length) : 0;
        if (entity->children) size += ofNodes(entity->children);
        measured_[entity] = size;
        return size;
    }

    xmlDocPtr document_;
    std::size_t stopAbove_;
    std::unordered_map<xmlEntityPtr, std::size_t> measured_;
};

bool declaresEntities(xmlDocPtr document) {
    return document->intSubset && document->intSubset->entities &&
           xmlHashSize(static_cast<xmlHashTablePtr>(document->intSubset->entities)) > 0;
}

}  // namespace

std::size_t xmlEntitySubstitutionBytes(xmlDocPtr document, std::size_t stopAbove) {
    if (!document || !declaresEntities(document)) return 0;
    return SubstitutionCounter(document, stopAbove).ofNodes(document->children);
}
