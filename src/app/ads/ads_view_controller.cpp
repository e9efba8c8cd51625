/*
 * Builds the ad strip from the configuration plist: viewDidLoad reads ad_type and ad_tag, then
 * either loads the bundled custom HTML page or asks the registry for the named network's adapter
 * and adds its view as a subview. The custom view and the adapters report back through the
 * AdNetworkDelegate methods, which mark the strip loaded and tell the weakly held owner. The
 * destructor detaches the custom view and the adapter from the strip. A lazily opened object store
 * sits on the same class, and a failed open is remembered so that it is not retried.
 */
#include "src/app/ads/ads_view_controller.h"

#include <set>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/scroll_view.h"
#include "src/app/configuration/global_variables.h"
#include "src/app/screens/screen_context.h"
#include "src/app/services/network_check.h"
#include "src/app/launch/varnex_app_delegate.h"

namespace {

// The type value handed to the Medialets and Millennial adapters in AdNetworkCreation.
constexpr int kNetworkViewType = 2;

// The ad types already reported as not built in during this launch.
struct UnbuiltNetworks {
    // Lets each unregistered ad type be logged once per launch rather than once per strip.
    std::set<std::string> reported;
};

std::shared_ptr<UnbuiltNetworks> unbuiltNetworks() {
    // Kept in the platform singleton store, so every strip shares the same set.
    return platform::Singletons::instance<UnbuiltNetworks>([] { return std::make_shared<UnbuiltNetworks>(); });
}

}  // namespace

std::shared_ptr<AdsViewController> AdsViewController::create(std::string identifier, std::weak_ptr<AdStripOwner> owner) {
    auto strip = std::make_shared<AdsViewController>(std::move(identifier), std::move(owner));
    // Giving the view its frame loads it, which makes the network's view.
    strip->view()->setFrame(strip->adViewFrame_);
    return strip;
}

AdsViewController::AdsViewController(std::string identifier, std::weak_ptr<AdStripOwner> owner)
    : identifier_(std::move(identifier)), owner_(std::move(owner)) {}

AdsViewController::~AdsViewController() {
    // The custom view is also held by its scroll view, so it can outlive the strip; its delegates
    // are cleared and its load stopped so no later callback reaches this object.
    if (customAdView_) {
        customAdView_->setDelegate({});
        customAdView_->setProxyDelegate({});
        customAdView_->stopLoading();
    }
    if (adapter_) adapter_->releaseAdView();
}

std::weak_ptr<AdNetworkDelegate> AdsViewController::selfDelegate() {
    // The weak pointer returned here is what adapters and the custom view hold for reporting back.
    return std::dynamic_pointer_cast<AdsViewController>(selfController());
}

const std::vector<std::string>& AdsViewController::adTypes() {
    static const std::vector<std::string> types{"admob", "custom", "dart", "google_adsense", "medialets", "millennial"};
    return types;
}

void AdsViewController::viewDidLoad() {
    const platform::Value& configuration = GlobalVariables::getPlist()["configuration"];
    const platform::ValueString* typeValue = configuration["ad_type"].stringIf();
    const platform::ValueString* tagValue = configuration["ad_tag"].stringIf();
    // A missing or non-string value reads as an empty string, so a missing type matches no branch
    // below and the strip stays empty.
    std::string type = typeValue ? typeValue->str() : std::string();
    std::string tag = tagValue ? tagValue->str() : std::string();

    // The custom page is loaded only when the network check reports a connection; offline, nothing
    // is created.
    if (type == "custom" && NetworkCheck::hasInternet()) showCustomAd();

    // AdMob and Medialets go ahead only when ad_tag is present as a string; an empty string still
    // passes, since only presence is tested.
    if (type == "admob" && tagValue) {
        AdNetworkCreation creation;
        creation.frame = platform::Rect(0, 0, 320, 50);
        if (createNetworkView(type, std::move(creation))) VNX_LOG("added the admob view to the parentView");
    }

    if (type == "medialets" && tagValue) {
        AdNetworkCreation creation;
        creation.frame = adViewFrame_;
        creation.type = kNetworkViewType;
        // For example, identifier "Detail_View" gives the slot name "iphone_Detail_View".
        creation.slotName = platform::format("iphone_%@", identifier_);
        creation.loadNow = true;
        createNetworkView(type, std::move(creation));
    }

    if (type == "dart" || type == "google_adsense") {
        AdNetworkCreation creation;
        creation.frame = adViewFrame_;
        creation.adSize = platform::Size{320, 50};
        // Without a tag the request carries no DoubleClick key, and the controller
        // reports it as invalid (a missing tag must not end the application).
        creation.requestAttributes = platform::Value::dictionary({});
        if (tagValue) creation.requestAttributes.set("k", tag);
        createNetworkView(type, std::move(creation));
    }

    if (type == "millennial") {
        VNX_LOG(" ad tag #%@#", tag);
        AdNetworkCreation creation;
        creation.frame = adViewFrame_;
        creation.type = kNetworkViewType;
        // An empty or missing tag is passed through unchanged as an empty apid.
        creation.apid = tag;
        // Millennial marks the strip loaded as soon as its view exists, before any ad has arrived.
        if (createNetworkView(type, std::move(creation))) adLoaded_ = true;
    }
}

void AdsViewController::showCustomAd() {
    auto page = platform::Bundle::mainBundle()->pathForResourceOfType("custom_ad_tag", "html");
    if (!page) {
        VNX_LOG("the bundle has no custom_ad_tag.html; no ad is shown");
        return;
    }
    customAdView_ = CustomAdView::create(adViewFrame_, selfDelegate());
    customAdView_->loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(*page, false)));
    // The scroll view takes the ad's frame and does not bounce, so the page cannot be dragged out
    // of the strip.
    auto scroller = std::make_shared<platform::ScrollView>(customAdView_->frame());
    scroller->setBounces(false);
    scroller->addSubview(customAdView_);
    view()->addSubview(scroller);
}

bool AdsViewController::createNetworkView(const std::string& adType, AdNetworkCreation creation) {
    auto factory = AdNetworkAdapters::factoryFor(adType);
    if (!factory) {
        // insert(...).second is true only the first time a type is seen, so each missing network
        // is logged once per launch.
        if (unbuiltNetworks()->reported.insert(adType).second)
            VNX_LOG("the ad network \"%@\" is not built in; the ad strip stays empty", adType);
        return false;
    }
    creation.adType = adType;
    creation.strip = selfDelegate();
    // viewDidLoad makes at most one adapter, because its type branches test distinct values.
    adapter_ = factory(creation);
    // A registered factory can still yield null; the strip then stays empty and reports failure.
    if (!adapter_) return false;
    if (auto adView = adapter_->view()) {
        // The adapter's view takes the frame the strip asked for, whatever frame the network gave
        // it.
        adView->setFrame(creation.frame);
        view()->addSubview(adView);
    }
    return true;
}

// ---- successes

void AdsViewController::reportAdReceived(bool marksLoaded) {
    if (marksLoaded) adLoaded_ = true;
    // With the owner gone the report is dropped, after the flag has already been set.
    if (auto owner = delegate()) owner->adReceivedCallback();
}

void AdsViewController::customAdReceivedCallback() { reportAdReceived(true); }
void AdsViewController::didReceiveAd() { reportAdReceived(true); }
void AdsViewController::adViewDidFinishRendering() { reportAdReceived(true); }
void AdsViewController::adControllerDidFinishLoading() { reportAdReceived(true); }

void AdsViewController::adRequestSucceeded() {
    VNX_LOG(" Millennial ad request succeeded");
    // Passes false, so adLoaded_ is left as it is; viewDidLoad already set it when the Millennial
    // view was made.
    reportAdReceived(false);
}

// ---- questions and the rest

std::string AdsViewController::publisherId() {
    // Read afresh on each call; a missing or non-string tag answers an empty string.
    const platform::ValueString* tag = GlobalVariables::getPlist()["configuration"]["ad_tag"].stringIf();
    std::string answer = tag ? tag->str() : std::string();
    VNX_LOG("my ad tag is: %@", answer);
    return answer;
}

std::shared_ptr<platform::ViewController> AdsViewController::currentViewControllerForAd() {
    // Null when the owner is gone or is not a ViewController.
    return std::dynamic_pointer_cast<platform::ViewController>(delegate());
}

std::shared_ptr<platform::ViewController> AdsViewController::viewControllerForModalPresentation() {
    return currentViewControllerForAd();
}

void AdsViewController::willPresentFullScreenModal() {
    // Records on the app delegate that the ad hid the status bar, when an app delegate exists.
    if (auto app = currentAppDelegate()) app->setAdDidHideStatusBar(true);
}

// Failures are only logged; adLoaded_ keeps its value and no other network is tried.
void AdsViewController::didFailToReceiveAd() { VNX_LOG("showing backup ad view since ad mob failed."); }

void AdsViewController::adControllerFailedWithError(const platform::Error& error) {
    VNX_LOG("showing backup ad view since google ads have failed.");
}

void AdsViewController::adRequestFailed() { VNX_LOG(" Millennial ad request failed"); }
void AdsViewController::adWasTapped() { VNX_LOG("millennial ad was tapped"); }
void AdsViewController::adWillOpenApp() { VNX_LOG("millennial will open app"); }

// ---- the object store

std::string AdsViewController::applicationDocumentsDirectory() { return platform::Sandbox::documentsDirectory(); }

std::shared_ptr<platform::ManagedObjectModel> AdsViewController::managedObjectModel() {
    // Built once from the bundle's merged models and reused afterwards.
    if (!managedObjectModel_) managedObjectModel_ = platform::ManagedObjectModel::mergedModelFromBundles();
    return managedObjectModel_;
}

std::shared_ptr<platform::PersistentStoreCoordinator> AdsViewController::persistentStoreCoordinator() {
    // After one failed open, storeOpenFailed_ makes every later call return null at once instead
    // of trying again.
    if (persistentStoreCoordinator_ || storeOpenFailed_) return persistentStoreCoordinator_;
    // For example, the Documents directory joined with "MMAdViewClient.sqlite".
    std::string path = platform::joinPath(applicationDocumentsDirectory(), kStoreFileName);
    auto coordinator = std::make_shared<platform::PersistentStoreCoordinator>(managedObjectModel());
    platform::Error error;
    if (!coordinator->addPersistentStoreWithTypeConfigurationURLOptionsError(
            platform::kSQLiteStoreType, std::nullopt, platform::URL::fileURLWithPath(path, false), std::nullopt, &error)) {
        // Nothing in the application needs the store: the strip goes on without it.
        VNX_LOG("Unresolved error %@, %@", error.description(), error.userInfo);
        storeOpenFailed_ = true;
        return nullptr;
    }
    persistentStoreCoordinator_ = std::move(coordinator);
    return persistentStoreCoordinator_;
}

std::shared_ptr<platform::ManagedObjectContext> AdsViewController::managedObjectContext() {
    if (managedObjectContext_) return managedObjectContext_;
    auto coordinator = persistentStoreCoordinator();
    // With no coordinator no context is cached, so each later call asks again and gets null at
    // once after a failed open.
    if (!coordinator) return nullptr;
    managedObjectContext_ = std::make_shared<platform::ManagedObjectContext>();
    managedObjectContext_->setPersistentStoreCoordinator(coordinator);
    return managedObjectContext_;
}
