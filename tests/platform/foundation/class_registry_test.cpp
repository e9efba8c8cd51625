/*
 * Tests ClassRegistry, which maps a name to a factory registered for a type: objectOf<T> returns
 * the factory's result only when T is that type. A name can exist while its factory returns null.
 * The registry is shared static state, so the fixture unregisters "TestStore" after every test.
 */
#include "platform/foundation/class_registry.h"

#include <gtest/gtest.h>

namespace {

struct Store {
    int value = 7;
};
struct Other {};

class ClassRegistryTest : public ::testing::Test {
protected:
    // Runs even when a test fails before its own unregister call.
    ~ClassRegistryTest() override { platform::ClassRegistry::unregisterClass("TestStore"); }
};

TEST_F(ClassRegistryTest, AnUnknownNameHasNoClassAndNoObject) {
    EXPECT_FALSE(platform::ClassRegistry::classExists("TestStore"));
    EXPECT_EQ(platform::ClassRegistry::objectOf<Store>("TestStore"), nullptr);
}

TEST_F(ClassRegistryTest, ARegisteredNameMakesOrFetchesItsObjectOnlyAsItsOwnType) {
    auto shared = std::make_shared<Store>();
    // The factory returns the same captured instance, so objectOf yields that exact pointer.
    platform::ClassRegistry::registerClass<Store>("TestStore", [shared] { return shared; });
    EXPECT_TRUE(platform::ClassRegistry::classExists("TestStore"));
    EXPECT_EQ(platform::ClassRegistry::objectOf<Store>("TestStore"), shared);
    // Asking for another type yields null instead of a cast.
    EXPECT_EQ(platform::ClassRegistry::objectOf<Other>("TestStore"), nullptr);

    platform::ClassRegistry::unregisterClass("TestStore");
    EXPECT_FALSE(platform::ClassRegistry::classExists("TestStore"));
}

TEST_F(ClassRegistryTest, AClassWhoseFactoryAnswersNothingExistsWithoutAnObject) {
    // classExists depends only on registration, not on what the factory returns.
    platform::ClassRegistry::registerClass<Store>("TestStore", [] { return std::shared_ptr<Store>(); });
    EXPECT_TRUE(platform::ClassRegistry::classExists("TestStore"));
    EXPECT_EQ(platform::ClassRegistry::objectOf<Store>("TestStore"), nullptr);
}

}  // namespace
