// The Debian fonts that text is painted with: DejaVu Sans in its four styles, each loaded
// the first time text asks for it, from fonts-dejavu-core's files through FreeType, unhinted. Loading the files directly keeps
// the font-matching machinery (and its caches) out of the process. When a file is
// missing, text is measured and recorded as usual but paints nothing.
//
// Any thread.
#pragma once

typedef struct _cairo_font_face cairo_font_face_t;

namespace platform {

// Null when the font file cannot be loaded. The face lives for the whole process.
cairo_font_face_t* dejaVuFontFace(bool bold, bool italic);

}  // namespace platform
