// Casts of shared pointers from one class to another, the narrowing ones above all: with
// assertions on (every build but the optimised one), a cast that narrows a polymorphic class
// checks that the object is of the class asked for, and stops the program where it is wrong,
// naming both. Without the check a wrong downcast reads one class's object as another's, and
// the fault shows, if at all, far from where it was made. Without assertions it is
// std::static_pointer_cast.
//
//   auto window = platform::pointerCast<Window>(selfView());   // selfView() is a View
//
// Thread-safe: as the pointer's own copy.
#pragma once
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace platform {

namespace detail {
// Writes what was cast to what on the standard error, then traps.
[[noreturn]] void wrongPointerCast(const std::type_info& object, const std::type_info& asked) noexcept;

template <class To, class From>
void checkPointerCast([[maybe_unused]] const From* from) noexcept {
#ifndef NDEBUG
    // (Tested in this order, so a cast to void never asks about a class it may not know.)
    if constexpr (std::conjunction_v<std::negation<std::is_void<To>>, std::is_polymorphic<From>,
                                     std::is_polymorphic<To>, std::negation<std::is_base_of<To, From>>>) {
        if (from && !dynamic_cast<const To*>(from)) wrongPointerCast(typeid(*from), typeid(To));
    }
#endif
}
}  // namespace detail

template <class To, class From>
std::shared_ptr<To> pointerCast(const std::shared_ptr<From>& from) noexcept {
    detail::checkPointerCast<std::remove_cv_t<To>>(from.get());
    return std::static_pointer_cast<To>(from);
}

template <class To, class From>
std::shared_ptr<To> pointerCast(std::shared_ptr<From>&& from) noexcept {
    detail::checkPointerCast<std::remove_cv_t<To>>(from.get());
    return std::static_pointer_cast<To>(std::move(from));
}

}  // namespace platform
