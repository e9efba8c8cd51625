#include "platform/ui/font_faces.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

namespace platform {

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"};

// Outlines as drawn, without the font's hinting programs: the phone does not hint its text
// either, and interpreting them was most of the cost of a glyph's first use.
constexpr int kLoadFlags = FT_LOAD_NO_HINTING;

FT_Library freeType() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;  // kept for the whole process: cairo holds on to the faces
}

// Each style is loaded when text first asks for it: most screens use one or two.
cairo_font_face_t* load(int style) {
    FT_Library library = freeType();
    if (!library) return nullptr;
    FT_Face face = nullptr;
    std::string path = std::string(kFontFolder) + kFiles[style];
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) return nullptr;
    return cairo_ft_font_face_create_for_ft_face(face, kLoadFlags);
}

}  // namespace

cairo_font_face_t* dejaVuFontFace(bool bold, bool italic) {
    static std::once_flag once[4];
    static cairo_font_face_t* faces[4] = {};
    int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    std::call_once(once[style], [style] { faces[style] = load(style); });
    return faces[style];
}

}  // namespace platform
