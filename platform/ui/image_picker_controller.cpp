/*
 * Backs an image picker that lists the picture files of a photo library folder and hands the one
 * tapped to the picker's delegate. Source availability is process-wide state: one singleton set of
 * missing sources, shared by every controller. loadView builds a Cancel bar over a table whose
 * rows come from a PhotoList. The PhotoList reads the folder once when made and, on a tap, decodes
 * the file and calls pickImage; Cancel calls cancel. Both reach the delegate while the controller
 * is held alive for the call.
 */
#include "platform/ui/image_picker_controller.h"

#include <algorithm>

#include "platform/foundation/ascii.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"

namespace platform {

namespace {

// Sources marked unavailable; any type not in the set counts as available.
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

// Case-insensitive on the text after the last dot: "a.JPG" passes, while ".png" (dot at 0) and
// "notes" do not.
bool isPictureFileName(const std::string& name) {
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string extension = asciiLowercase(name.substr(dot + 1));
    return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "gif";
}

}  // namespace

std::vector<std::string> photoLibraryPictures() {
    // A folder set in Settings wins; otherwise the sandbox's Photos folder is used, and with no
    // sandbox configured the library is empty.
    std::string folder = Settings::value(kPhotoLibraryFolderSetting);
    if (folder.empty()) {
        if (!Sandbox::isConfigured()) return {};
        folder = joinPath(Sandbox::deviceDirectory(), "Photos");
    }
    std::vector<std::string> pictures;
    // An unreadable folder counts as empty. Folders and non-picture names are skipped, and the
    // full paths are sorted so rows keep a stable order.
    for (const auto& name : contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
        bool isFolder = false;
        std::string path = joinPath(folder, name);
        if (isPictureFileName(name) && fileExists(path, &isFolder) && !isFolder) pictures.push_back(path);
    }
    std::sort(pictures.begin(), pictures.end());
    return pictures;
}

// The list of the library's pictures: a row per picture, named by its file; a tap picks it.
class ImagePickerController::PhotoList : public TableViewDataSource, public TableViewDelegate {
public:
    // The file list is taken once here, so later changes to the folder do not show until a new
    // list is made.
    explicit PhotoList(std::weak_ptr<ImagePickerController> picker) : picker_(std::move(picker)), pictures_(photoLibraryPictures()) {}

    long tableViewNumberOfRowsInSection(TableView&, long) override { return long(pictures_.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath& path) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "photo");
        const std::string& picture = pictures_[std::size_t(path.row)];
        // Shows the part after the last '/'; a path without one shows whole, because npos + 1
        // wraps to 0.
        cell->textLabel()->setText(picture.substr(picture.find_last_of('/') + 1));
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
        table.deselectRowAtIndexPathAnimated(path, false);
        // Only a weak pointer to the picker is held, so a tap after the controller is gone does
        // nothing.
        auto picker = picker_.lock();
        if (!picker || path.row < 0 || std::size_t(path.row) >= pictures_.size()) return;
        // A picture that does not read (gone since, or not a picture at all) picks nothing,
        // and the log says so; the reader may pick another.
        const std::string& picture = pictures_[std::size_t(path.row)];
        if (auto image = Image::imageWithContentsOfFile(picture))
            picker->pickImage(image);
        else
            log("The photo library's %@ is not a picture that can be read; nothing is picked", picture);
    }

private:
    std::weak_ptr<ImagePickerController> picker_;
    std::vector<std::string> pictures_;
};

ImagePickerController::ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) { return !sources()->missing.count(type); }

void ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType type, bool available) {
    if (available)
        sources()->missing.erase(type);
    else
        sources()->missing.insert(type);
}

void ImagePickerController::setSourceType(ImagePickerSourceType type) {
    // Choosing a source marked unavailable fails this assertion.
    assertThat(isSourceTypeAvailable(type), "Source type not available");
    sourceType_ = type;
}

void ImagePickerController::pickImage(std::shared_ptr<Image> original, std::shared_ptr<Image> edited) {
    // Keeps the controller alive through the delegate call, which may drop the last other
    // reference to it.
    auto keep = selfController();
    ImagePickerMediaInfo info;
    info.originalImage = original;
    // The edited image is set only when editing is allowed, and it falls back to the original when
    // none was given.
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

    Rect bounds = v->bounds();
    // A 44-point navigation bar sits at the top and the table takes the rest: bounds of 320 by 460
    // give a table at y 44, 416 high.
    auto bar = std::make_shared<NavigationBar>(Rect(0, 0, bounds.size.width, 44));
    bar->setAutoresizingMask(ViewAutoresizing::FlexibleWidth);
    auto item = std::make_shared<NavigationItem>("Photos");
    auto cancelItem = std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel);
    std::weak_ptr<ImagePickerController> weak = platform::pointerCast<ImagePickerController>(selfController());
    // The action captures a weak pointer, so the bar item does not keep the controller alive.
    cancelItem->setAction([weak](BarButtonItem&) {
        if (auto picker = weak.lock()) picker->cancel();
    });
    item->setRightBarButtonItem(cancelItem);
    bar->pushNavigationItemAnimated(item, false);
    v->addSubview(bar);

    // The controller owns the data source and delegate through photoList_.
    photoList_ = std::make_shared<PhotoList>(weak);
    auto list = std::make_shared<TableView>(Rect(0, 44, bounds.size.width, bounds.size.height - 44), TableViewStyle::Plain);
    list->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    list->setDataSource(photoList_);
    list->setDelegate(photoList_);
    v->addSubview(list);
}

void ImagePickerView::describeAttributes(std::vector<std::string>& out) const {
    // Nothing is described for a view not held by an ImagePickerController.
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(viewController());
    if (!picker) return;
    out.push_back(std::string("source=") + sourceName(picker->sourceType_));
    if (picker->allowsEditing_) out.push_back("editing");
}

}  // namespace platform
