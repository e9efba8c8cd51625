// Class-wide operations of ASIHTTPRequest: the shared queue, the network thread and the
// class defaults.
#include <mutex>

#include "platform/foundation/thread.h"
#include "src/http/asi_class_state.h"
#include "src/http/asi_http_request.h"
#include "src/http/asi_main_thread_batch.h"

namespace asi_detail {

ClassState& classState() {
    static ClassState* state = new ClassState;  // lives as long as the process
    return *state;
}

}  // namespace asi_detail

using asi_detail::classState;

platform::OperationQueue& ASIHTTPRequest::sharedQueue() {
    // Never destroyed: its destructor would wait for requests at process exit.
    static platform::OperationQueue* queue = new platform::OperationQueue(4);
    return *queue;
}

std::shared_ptr<platform::Thread> ASIHTTPRequest::threadForRequest(const std::shared_ptr<ASIHTTPRequest>&) {
    // Every asynchronous request shares this one thread. Its loop runs until the process
    // ends: finishing requests do not stop it.
    static auto* thread = [] {
        auto* made = new std::shared_ptr<platform::Thread>(platform::Thread::startRunLoop("ASIHTTPRequest"));
        (*made)->runLoop().post(&asi_detail::becomeNetworkThread);  // before any request's work
        return made;
    }();
    return *thread;
}

double ASIHTTPRequest::defaultTimeOutSeconds() {
    std::lock_guard lock(classState().defaultsLock);
    return classState().defaultTimeOutSeconds;
}

void ASIHTTPRequest::setDefaultTimeOutSeconds(double seconds) {
    std::lock_guard lock(classState().defaultsLock);
    classState().defaultTimeOutSeconds = seconds;
}

std::shared_ptr<ASICacheDelegate> ASIHTTPRequest::defaultCache() {
    std::lock_guard lock(classState().defaultsLock);
    return classState().defaultCache;
}

void ASIHTTPRequest::setDefaultCache(std::shared_ptr<ASICacheDelegate> cache) {
    std::lock_guard lock(classState().defaultsLock);
    classState().defaultCache = std::move(cache);
}

void ASIHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool update) {
    std::lock_guard lock(classState().connectionsLock);
    classState().shouldUpdateNetworkActivityIndicator = update;
}

bool ASIHTTPRequest::isNetworkInUse() {
    std::lock_guard lock(classState().connectionsLock);
    return classState().runningRequestCount > 0;
}
