// The body of a feed download that stopped part-way, without the item or entry the cut
// fell inside. libxml2 closes whatever is open at the end of a cut body, so the unfinished
// entry would come out with half a title and no link, guid or date; having no guid it
// would match nothing on merge and stay beside the real story for good. The complete
// entries before it are kept (and a tag cut part-way is dropped too).
//
//   platform::Data usable = withoutUnfinishedEntry(bodyThatStalled);
//
// RSS and RDF "item" and Atom "entry" elements (with or without a prefix) are recognised
// in ASCII-compatible bodies; comments and CDATA sections are skipped. Any thread.
#pragma once

#include "platform/foundation/data.h"

platform::Data withoutUnfinishedEntry(const platform::Data& body);
