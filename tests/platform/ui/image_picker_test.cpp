/*
 * Tests the image picker. Whether a source may be chosen is set through static calls that last
 * until a relaunch. A picker is presented modally from a screen that is its delegate, and that
 * screen gets each pick or cancel. Each test checks what the delegate recorded and what the
 * window's description shows.
 */
#include "platform/ui/image_picker_controller.h"

#include <gtest/gtest.h>

#include "platform/foundation/exception.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/describe.h"
#include "platform/ui/image.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

// Records every pick and cancel, then dismisses the picker itself, so the tests can see the modal
// view controller cleared after each answer.
class Chooser : public ViewController, public ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerMediaInfo& info) override {
        picks.push_back(info);
        dismissModalViewControllerAnimated(true);
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override {
        ++cancels;
        dismissModalViewControllerAnimated(true);
    }
    std::vector<ImagePickerMediaInfo> picks;
    int cancels = 0;
};

// Height is always 10; the widths 40 and 20 keep the original and edited images apart.
std::shared_ptr<Image> image(int width) { return Image::imageWithCGImage(Bitmap::create(width, 10)); }

using ImagePickerTest = UITest;

TEST_F(ImagePickerTest, SourcesAreAvailableUnlessTakenAwayAndARelaunchRestoresThem) {
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary, false);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    auto picker = std::make_shared<ImagePickerController>();
    // Choosing a source that was taken away throws AssertionFailure rather than being ignored.
    EXPECT_THROW(picker->setSourceType(ImagePickerSourceType::PhotoLibrary), AssertionFailure);
    // The relaunch is what brings PhotoLibrary back; nothing before it undoes the setter.
    testing::relaunch();
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
}

TEST_F(ImagePickerTest, TheReaderPicksAnEditedPhotoOrCancels) {
    auto window = std::make_shared<Window>();
    auto screen = std::make_shared<Chooser>();
    window->addSubview(screen->view());
    window->makeKeyAndVisible();
    auto picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(ImagePickerSourceType::SavedPhotosAlbum);
    picker->setAllowsEditing(true);
    picker->setImagePickerDelegate(screen);
    screen->presentModalViewControllerAnimated(picker, true);
    // Finding the picker view, with its source and editing flag, in the window's description shows
    // the presentation took place.
    EXPECT_NE(describe(window).find("ImagePickerView (0, 20, 320, 460) source=saved photos editing"), std::string::npos)
        << describe(window);

    auto original = image(40), edited = image(20);
    picker->pickImage(original, edited);
    ASSERT_EQ(screen->picks.size(), 1u);
    EXPECT_EQ(screen->picks[0].originalImage, original);
    EXPECT_EQ(screen->picks[0].editedImage, edited);
    EXPECT_EQ(screen->modalViewController(), nullptr);

    // With editing off, the same pick passes an edited image, but the delegate gets none.
    picker->setAllowsEditing(false);
    screen->presentModalViewControllerAnimated(picker, false);
    picker->pickImage(original, edited);
    EXPECT_EQ(screen->picks[1].editedImage, nullptr) << "no edit without editing";

    // The picker was dismissed after the last pick, so it is presented again before the cancel.
    screen->presentModalViewControllerAnimated(picker, false);
    picker->cancel();
    EXPECT_EQ(screen->cancels, 1);
    EXPECT_EQ(describe(window).find("ImagePickerView"), std::string::npos);
}

}  // namespace
}  // namespace platform
