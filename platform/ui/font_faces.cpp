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

struct Faces {
    FT_Library library = nullptr;
    cairo_font_face_t* faces[4] = {};
};

Faces* load() {
    auto* f = new Faces;  // kept for the whole process: cairo holds on to the faces
    if (FT_Init_FreeType(&f->library) != 0) return f;
    for (int i = 0; i < 4; ++i) {
        FT_Face face = nullptr;
        std::string path = std::string(kFontFolder) + kFiles[i];
        if (FT_New_Face(f->library, path.c_str(), 0, &face) != 0) continue;
        f->faces[i] = cairo_ft_font_face_create_for_ft_face(face, 0);
    }
    return f;
}

}  // namespace

cairo_font_face_t* dejaVuFontFace(bool bold, bool italic) {
    static std::once_flag once;
    static Faces* faces = nullptr;
    std::call_once(once, [] { faces = load(); });
    return faces->faces[(bold ? 1 : 0) + (italic ? 2 : 0)];
}

}  // namespace platform
