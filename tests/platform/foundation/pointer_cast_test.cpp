/*
 * Tests pointerCast on shared_ptrs. Casts to the object's own class, to a base, to const and
 * through void all keep the same shared ownership, and an empty pointer casts to null. In builds
 * without NDEBUG, a downcast to the wrong class stops the program with a message naming both
 * classes.
 */
#include "platform/foundation/pointer_cast.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform {
namespace {

struct CastShape {
    virtual ~CastShape() = default;
};
struct CastCircle : CastShape {
    int radius = 3;
};
struct CastSquare : CastShape {};

TEST(PointerCastTest, CastsToTheObjectsOwnClassesAndKeepsItShared) {
    std::shared_ptr<CastShape> shape = std::make_shared<CastCircle>();
    auto circle = pointerCast<CastCircle>(shape);
    EXPECT_EQ(circle->radius, 3);
    EXPECT_EQ(pointerCast<const CastShape>(circle), shape);
    std::shared_ptr<void> erased = pointerCast<void>(circle);
    EXPECT_EQ(pointerCast<CastCircle>(erased), circle);
    // Three owners remain: shape, circle and erased. The temporaries made for the comparisons
    // above are already destroyed.
    EXPECT_EQ(shape.use_count(), 3);
    // Casting an empty pointer gives null instead of stopping the program.
    EXPECT_EQ(pointerCast<CastSquare>(std::shared_ptr<CastShape>()), nullptr);
}

TEST(PointerCastTest, AWrongDowncastStopsTheProgramNamingBothClasses) {
#ifdef NDEBUG
    GTEST_SKIP() << "the optimised build leaves the check out";
#else
    // The threadsafe death test style re-runs the test binary for the dying statement, which stays
    // reliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::shared_ptr<CastShape> square = std::make_shared<CastSquare>();
    EXPECT_DEATH(pointerCast<CastCircle>(square),
                 "wrong pointer cast: an object of class platform::\\(anonymous namespace\\)::CastSquare used as a "
                 "platform::\\(anonymous namespace\\)::CastCircle");
#endif
}

}  // namespace
}  // namespace platform
