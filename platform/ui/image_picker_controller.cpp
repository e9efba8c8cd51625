#include "platform/ui/image_picker_controller.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/screen.h"

namespace platform {

namespace {

struct PhotoSources {
    std::set<ImagePickerSourceType> missing;
};

std::shared_ptr<PhotoSources> sources() {
    return Singletons::instance<PhotoSources>([] { return std::make_shared<PhotoSources>(); });
}

const char* sourceName(ImagePickerSourceType type) {
    switch (type) {
        case ImagePickerSourceType::PhotoLibrary: return "photo library";
        case ImagePickerSourceType::Camera: return "camera";
        case ImagePickerSourceType::SavedPhotosAlbum: return "saved photos";
    }
    return "?";
}

}  // namespace

ImagePickerController::ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) { return !sources()->missing.count(type); }

void ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType type, bool available) {
    if (available)
        sources()->missing.erase(type);
    else
        sources()->missing.insert(type);
}

void ImagePickerController::setSourceType(ImagePickerSourceType type) {
    assertThat(isSourceTypeAvailable(type), "Source type not available");
    sourceType_ = type;
}

void ImagePickerController::pickImage(std::shared_ptr<Image> original, std::shared_ptr<Image> edited) {
    auto keep = selfController();
    ImagePickerMediaInfo info;
    info.originalImage = original;
    if (allowsEditing_) info.editedImage = edited ? std::move(edited) : std::move(original);
    if (auto d = imagePickerDelegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::cancel() {
    auto keep = selfController();
    if (auto d = imagePickerDelegate()) d->imagePickerControllerDidCancel(*this);
}

void ImagePickerController::loadView() {
    auto v = std::make_shared<ImagePickerView>(Screen::applicationFrame());
    v->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    v->setBackgroundColor(Color::blackColor());
    setView(v);
}

void ImagePickerView::describeAttributes(std::vector<std::string>& out) const {
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(viewController());
    if (!picker) return;
    out.push_back(std::string("source=") + sourceName(picker->sourceType_));
    if (picker->allowsEditing_) out.push_back("editing");
}

}  // namespace platform
