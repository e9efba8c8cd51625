/*
 * The base message screen. It puts a text view on the upper half of the screen, a camera button
 * for attaching a library photo, Cancel and Submit in the bar, and paper-clip and location icons
 * as the title view. submitButtonTapped shows a sending overlay, sets sending_, and passes the
 * text, an optional JPEG and the last known location to sendMessageWithImageAndLocation, which
 * subclasses override; the JPEG is made on photoEncodingQueue. Subclasses report back through
 * messageWasSent, messageDidFail or messageWasCanceled. Each of these clears sending_ through
 * hideOverlay, so another submit is accepted.
 */
#include "src/app/screens/message/message_view_controller.h"

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/toolbar.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/screens/failure_alert.h"
#include "src/app/views/navigation_bar_background.h"
#include "src/app/services/location.h"

// The text view and the picker are made once per screen and reused on every load and every camera
// tap.
MessageViewController::MessageViewController(std::string nibName)
    : MasterController(std::move(nibName)),
      textView_(std::make_shared<platform::TextView>()),
      imagePicker_(std::make_shared<platform::ImagePickerController>()) {}

void MessageViewController::viewDidLoad() {
    // Each load starts with no photo picked. The identifiers come from the "application" entry of
    // the plist and are read again on each load.
    selectedImage_ = nullptr;
    platform::Value application = GlobalVariables::getPlist()["application"];
    applicationID_ = application["pk"].stringValue();
    applicationName_ = application["display_name"].stringValue();
    deviceID_ = platform::Device::currentDevice()->uniqueIdentifier();

    auto screen = view();
    screen->setBackgroundColor(platform::Color::blackColor());
    platform::Size size = screen->bounds().size;
    // The text view takes half the view's height minus 30; a 480-point-tall view gives 210.
    textView_->setFrame(platform::Rect(0, 0, size.width, size.height / 2 - 30));
    screen->addSubview(textView_);

    // Every bar button holds the screen weakly, so the items do not keep it alive, and a tap after
    // it is gone does nothing.
    std::weak_ptr<MessageViewController> weak = self<MessageViewController>();
    auto camera = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Camera);
    camera->setTargetAction(selfController(), [weak](platform::BarButtonItem&) {
        if (auto me = weak.lock()) me->cameraButtonTapped();
    });
    navigationItem()->setLeftBarButtonItem(camera);

    // Cancel and Submit share one toolbar wrapped as the single right bar item, tinted like the
    // navigation bar when there is one.
    auto toolbar = std::make_shared<platform::Toolbar>(platform::Rect(0, 0, 140, 44.01));
    if (auto navigation = navigationController()) toolbar->setTintColor(navigation->navigationBar()->tintColor());
    auto cancel = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Cancel);
    cancel->setStyle(platform::BarButtonItemStyle::Bordered);
    cancel->setTargetAction(selfController(), [weak](platform::BarButtonItem&) {
        if (auto me = weak.lock()) me->cancelButtonTapped();
    });
    auto submit = std::make_shared<platform::BarButtonItem>("Submit", platform::BarButtonItemStyle::Bordered);
    submit->setTargetAction(selfController(), [weak](platform::BarButtonItem&) {
        if (auto me = weak.lock()) me->submitButtonTapped();
    });
    toolbar->setItems({cancel, submit});
    navigationItem()->setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(toolbar));

    // Without a navigation controller at load time, the title view is sized 320 by 44.
    platform::Size barSize{320, 44};
    if (auto navigation = navigationController()) barSize = navigation->navigationBar()->frame().size;
    auto titleView = std::make_shared<platform::View>(platform::Rect(0, 0, barSize.width, barSize.height));
    titleView->setBackgroundColor(platform::Color::clearColor());
    paperClipImageView_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("paperclip.png"));
    // The paper clip sits at x 0, y 10 and stays hidden until a photo is picked. The location icon
    // sits 5 points to its right and is shown only if location services were on at load time.
    paperClipImageView_->setFrame(platform::Rect(platform::Point{0, 10}, paperClipImageView_->frame().size));
    paperClipImageView_->setHidden(true);
    locationImageView_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("location.png"));
    locationImageView_->setFrame(platform::Rect(platform::Point{paperClipImageView_->frame().size.width + 5, 10},
                                                locationImageView_->frame().size));
    locationImageView_->setHidden(!Location::sharedInstance()->islocationServicesEnabled());
    titleView->addSubview(paperClipImageView_);
    titleView->addSubview(locationImageView_);
    navigationItem()->setTitleView(titleView);
}

void MessageViewController::viewWillAppear(bool animated) {
    MasterController::viewWillAppear(animated);
    textView_->becomeFirstResponder();
    // On every appearance, the view tagged kHeaderImageViewTag is removed from the navigation
    // bar's background.
    if (auto navigation = navigationController()) removeBackgroundWithTag(*navigation->navigationBar(), kHeaderImageViewTag);
}

// A picked photo is dropped when the screen goes away, so a later message does not carry it.
void MessageViewController::viewWillDisAppear(bool) { selectedImage_ = nullptr; }

void MessageViewController::cameraButtonTapped() {
    // The photo library is used only when available. Otherwise the picker keeps whatever source
    // type it already has.
    if (platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::PhotoLibrary))
        imagePicker_->setSourceType(platform::ImagePickerSourceType::PhotoLibrary);
    imagePicker_->setAllowsEditing(true);
    imagePicker_->setImagePickerDelegate(self<MessageViewController>());
    if (auto navigation = navigationController()) navigation->presentModalViewControllerAnimated(imagePicker_, true);
}

void MessageViewController::imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                                             const platform::ImagePickerMediaInfo& info) {
    picker.dismissModalViewControllerAnimated(true);
    // Only the edited image is used. If the info has none, the earlier selection stays.
    if (info.editedImage) setSelectedImageTo(info.editedImage);
}

void MessageViewController::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
    picker.dismissModalViewControllerAnimated(true);
}

void MessageViewController::setSelectedImageTo(std::shared_ptr<platform::Image> image) {
    selectedImage_ = std::move(image);
    // Guarded because the icon exists only after viewDidLoad. The icon is shown exactly when a
    // photo is selected.
    if (paperClipImageView_) paperClipImageView_->setHidden(!selectedImage_);
}

void MessageViewController::cancelButtonTapped() { textView_->resignFirstResponder(); }

void MessageViewController::submitButtonTapped() {
    // One message at a time: the overlay of the one on its way stays until its result.
    if (sending_) return;
    textView_->resignFirstResponder();
    platform::Point centre = view()->center();
    // The overlay is 150 by 150, centred horizontally, with its top 150 points above centre. A
    // centre of (160, 240) gives origin (85, 90).
    sendingMessageView_ = std::make_shared<SendingMessageView>(platform::Rect(centre.x - 75, centre.y - 150, 150, 150));
    view()->addSubview(sendingMessageView_);
    sending_ = true;
    std::string text = textView_->text();
    // The location is taken at submit time and passed unchanged, including through the background
    // path.
    std::optional<platform::Location> location = Location::sharedInstance()->lastKnownLocation();
    if (!selectedImage_) {
        auto keep = selfController();  // a result may come before the send returns
        sendMessageWithImageAndLocation(text, std::nullopt, location);
    } else {
        // Encoding a full-size photo takes long enough to freeze the screen: it is done on
        // the background queue, and the send starts back here with the result.
        std::weak_ptr<MessageViewController> weak = self<MessageViewController>();
        photoEncodingQueue().addOperation([image = selectedImage_, text, location, weak] {
            // Encoded at full quality. An empty result reaches the send as no photo.
            std::optional<platform::Data> jpeg = platform::ImageJPEGRepresentation(*image, 1.0);
            platform::RunLoop::main().post([jpeg = std::move(jpeg), text, location, weak]() mutable {
                // Back on the main run loop. If the screen has been destroyed by then, nothing is
                // sent.
                if (auto me = weak.lock()) me->sendMessageWithImageAndLocation(text, std::move(jpeg), location);
            });
        });
    }
    VNX_LOG("submitting request for send message");
}

platform::OperationQueue& MessageViewController::photoEncodingQueue() {
    // Never destroyed, like the other background queues: an encoding may still run at exit.
    static auto* queue = new platform::OperationQueue(1);
    return *queue;
}

void MessageViewController::hideOverlay() {
    // Clearing sending_ is what lets submitButtonTapped accept the next message. The overlay is
    // only hidden, not removed.
    sending_ = false;
    if (sendingMessageView_) sendingMessageView_->setHidden(true);
}

void MessageViewController::messageWasSent() {
    VNX_LOG("sending message tab success!");
    // After a send the text is cleared and the keyboard comes back for the next message.
    textView_->setText("");
    hideOverlay();
    textView_->becomeFirstResponder();
    auto alert = std::make_shared<platform::AlertView>("send message", "message was successfully sent",
                                                       std::weak_ptr<platform::AlertViewDelegate>(), "OK",
                                                       std::vector<std::string>{});
    alert->show();
}

void MessageViewController::messageDidFail(const platform::Error& error) {
    hideOverlay();
    showFailureAlert("send message error", error);
    VNX_LOG("sending message tab failed");
}

void MessageViewController::messageWasCanceled() { hideOverlay(); }

// An empty location gives a value-initialised Position. Otherwise it holds the fix's latitude,
// longitude and course.
MessageViewController::Position MessageViewController::positionOf(const std::optional<platform::Location>& location) {
    if (!location) return {};
    return {location->coordinate().latitude, location->coordinate().longitude, location->course()};
}
