// MessageViewController: the screen of a "message" tab. The reader types a message,
// may attach one photo from the photo library (edited in the picker), and submits; the
// text, the photo and where the device is go to the publisher, together with the
// device's identifier and the application's name and identifier. This base class owns
// the screen, the photo picking, the "Sending Message" overlay and the result alerts; the
// e-mail and form-post screens only send (sendMessageWithImageAndLocation).
//
// A submit while a message is on its way does nothing. After a success the text is
// emptied and the keyboard stays; after a failure the text stays for another try. The
// photo stays selected until another is picked. The photo's JPEG (and the e-mail's
// Base64 of it) are made on photoEncodingQueue(); the send starts on the main thread
// once they are ready, with the text and location of the moment Submit was pressed.
//
// Owned by its navigation controller. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/location.h"
#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/operation_queue.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/ui/image.h"
#include "platform/ui/image_picker_controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_view.h"
#include "src/app/screens/master_controller.h"
#include "src/app/screens/message/sending_message_view.h"

class MessageViewController : public MasterController, public platform::ImagePickerControllerDelegate {
public:
    // initWithNibName:bundle:, then a new image picker and a new text view.
    explicit MessageViewController(std::string nibName = {});

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return false; }
    // Drops the selected photo (spelled so: the platform never calls it).
    void viewWillDisAppear(bool animated);

    void cameraButtonTapped();
    void cancelButtonTapped();
    void submitButtonTapped();

    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                            const platform::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
    void setSelectedImageTo(std::shared_ptr<platform::Image> image);

    // Sends the text, the photo's JPEG bytes (none without a photo) and the location
    // (none while unknown); each screen sends its way and reports with the results below.
    virtual void sendMessageWithImageAndLocation(const std::string& text, std::optional<platform::Data> jpeg,
                                                 const std::optional<platform::Location>& location) {}

    // The results.
    void messageWasSent();
    void messageDidFail(const platform::Error& error);
    void messageWasCanceled();

    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    const std::shared_ptr<platform::ImagePickerController>& imagePicker() const { return imagePicker_; }
    const std::shared_ptr<platform::Image>& selectedImage() const { return selectedImage_; }
    const std::shared_ptr<SendingMessageView>& sendingMessageView() const { return sendingMessageView_; }
    const std::shared_ptr<platform::ImageView>& paperClipImageView() const { return paperClipImageView_; }
    const std::shared_ptr<platform::ImageView>& locationImageView() const { return locationImageView_; }
    const std::string& deviceID() const { return deviceID_; }
    const std::string& applicationID() const { return applicationID_; }
    const std::string& applicationName() const { return applicationName_; }
    // From Submit until the result: the photo's encoding and the send itself.
    bool isSending() const { return sending_; }

    // Where the screens' photo encoding runs (one at a time, off the main thread).
    static platform::OperationQueue& photoEncodingQueue();

protected:
    // The text part's figures: latitude, longitude and course, 0 for an unknown location.
    struct Position {
        double latitude = 0, longitude = 0, course = 0;
    };
    static Position positionOf(const std::optional<platform::Location>& location);
    template <class T>
    std::shared_ptr<T> self() {
        return platform::pointerCast<T>(selfController());
    }

private:
    void hideOverlay();

    std::shared_ptr<platform::TextView> textView_;
    std::shared_ptr<platform::ImagePickerController> imagePicker_;
    std::shared_ptr<platform::Image> selectedImage_;
    std::shared_ptr<SendingMessageView> sendingMessageView_;
    std::shared_ptr<platform::ImageView> paperClipImageView_;
    std::shared_ptr<platform::ImageView> locationImageView_;
    std::string deviceID_, applicationID_, applicationName_;
    bool sending_ = false;
};
