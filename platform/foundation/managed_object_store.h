// The object-store stack of the platform, as far as the application asks for it: a model
// (the entities the bundle describes), a coordinator that opens a persistent store file
// for that model, and a context that works on the coordinator. The application keeps
// nothing in it yet; opening the stack creates the store file, so the first use leaves an
// SQLite database behind exactly where the phone would.
//
//   auto model = platform::ManagedObjectModel::mergedModelFromBundles();
//   auto coordinator = std::make_shared<platform::PersistentStoreCoordinator>(model);
//   platform::Error error;
//   if (!coordinator->addPersistentStoreWithTypeConfigurationURLOptionsError(
//           platform::kSQLiteStoreType, std::nullopt, platform::URL::fileURLWithPath(path), std::nullopt, &error))
//       ...                                                    // the store cannot be opened
//   auto context = std::make_shared<platform::ManagedObjectContext>();
//   context->setPersistentStoreCoordinator(coordinator);
//
// A store is an SQLite database (our own small schema: one metadata table naming the
// model's entities); a file that is not such a database is refused with an error, never
// overwritten. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

struct sqlite3;

namespace platform {

inline constexpr const char* kSQLiteStoreType = "SQLite";
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
// The store file cannot be opened or is not a store.
inline constexpr long kPersistentStoreOpenError = 134080;
// The store type is not one the coordinator knows.
inline constexpr long kPersistentStoreInvalidTypeError = 134000;

// The entities the application's bundle describes. No bundle here carries a compiled
// model, so the merged model of the main bundle is empty.
class ManagedObjectModel {
public:
    static std::shared_ptr<ManagedObjectModel> mergedModelFromBundles();
    const std::vector<std::string>& entityNames() const { return entityNames_; }

private:
    std::vector<std::string> entityNames_;
};

class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<ManagedObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const std::shared_ptr<ManagedObjectModel>& managedObjectModel() const { return model_; }
    // Opens (creating when absent) the store at the file URL; false with `error` set when
    // the type is unknown or the file cannot be used as a store.
    bool addPersistentStoreWithTypeConfigurationURLOptionsError(const std::string& type,
                                                                const std::optional<std::string>& configuration,
                                                                const URL& url, const std::optional<Value>& options,
                                                                Error* error);
    // The paths of the stores opened, in order.
    std::vector<std::string> persistentStorePaths() const;

private:
    std::shared_ptr<ManagedObjectModel> model_;
    struct Store {
        std::string path;
        sqlite3* db = nullptr;
    };
    std::vector<Store> stores_;
};

class ManagedObjectContext {
public:
    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const { return coordinator_; }
    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> c) { coordinator_ = std::move(c); }
    // Nothing is ever inserted here, so there is never anything to save.
    bool hasChanges() const { return false; }

private:
    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
};

}  // namespace platform
