// ImagePickerController: the system's photo picker. The application chooses a source
// (photo library, camera, saved photos) that the device has, allows editing or not, and
// presents it modally; the reader then picks a photo (edited, when editing is allowed) or
// cancels, and the picker tells its delegate, which dismisses it. The picker shows a bar
// with Cancel over a list of the device's photos: the pictures (PNG, JPEG, GIF) of the
// folder the setting `photo_library_folder` names (empty: the device folder's "Photos"),
// by file name; tapping one picks it. A test may instead hand the picker any image.
//
//   if (platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::PhotoLibrary))
//       picker->setSourceType(platform::ImagePickerSourceType::PhotoLibrary);
//   picker->setAllowsEditing(true);
//   picker->setImagePickerDelegate(screen);
//   navigation->presentModalViewControllerAnimated(picker, true);
//   ...
//   picker->pickImage(original, edited);     // the driver; or picker->cancel()
//
// Which sources the device has is a process-wide answer (all by default; a test or the
// host may take one away; a relaunch restores them). The delegate is held weakly. Main
// thread only.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/settings.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform {

class Image;
class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// The folder of the device's photos (empty: "Photos" in the device folder).
inline constexpr Setting kPhotoLibraryFolderSetting{"photo_library_folder", ""};

// The pictures the picker offers, by path, in file-name order.
std::vector<std::string> photoLibraryPictures();

// What a pick hands the delegate (the platform's info dictionary, typed).
struct ImagePickerMediaInfo {
    std::string mediaType = "public.image";
    std::shared_ptr<Image> originalImage;
    std::shared_ptr<Image> editedImage;  // only when editing is allowed
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                    const ImagePickerMediaInfo& info) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) {}
};

class ImagePickerController : public ViewController {
public:
    ImagePickerController();

    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    static void setSourceTypeAvailable(ImagePickerSourceType type, bool available);

    ImagePickerSourceType sourceType() const { return sourceType_; }
    // A source the device lacks is a programming error.
    void setSourceType(ImagePickerSourceType type);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool on) { allowsEditing_ = on; }
    std::shared_ptr<ImagePickerControllerDelegate> imagePickerDelegate() const { return delegate_.lock(); }
    void setImagePickerDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { delegate_ = std::move(d); }

    // The drivers: the reader picks `original` (cropped to `edited` when editing is
    // allowed; the original itself when no edit is given), or cancels. The picker stays up
    // until someone dismisses it, as on the phone.
    void pickImage(std::shared_ptr<Image> original, std::shared_ptr<Image> edited = nullptr);
    void cancel();

    void loadView() override;

private:
    class PhotoList;
    friend class ImagePickerView;
    std::shared_ptr<PhotoList> photoList_;  // the list's data source and delegate
    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    bool allowsEditing_ = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

// The picker's view, for the screen dump.
class ImagePickerView : public View {
public:
    using View::View;
    std::string kindName() const override { return "ImagePickerView"; }
    void describeAttributes(std::vector<std::string>& out) const override;
};

}  // namespace platform
