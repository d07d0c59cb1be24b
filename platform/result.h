// The outcome of an operation that can fail with a message for the user.
//
// A Result<T> holds either the value or a failure whose message is a complete Korean
// sentence the window may show as it stands (a status line, a message box, a
// tooltip): it names what failed and, where the user can act, what to do. Operations
// that can fail this way return a Result instead of throwing, of a bool with a
// QString* out-parameter, or of a struct with ok and error members; exceptions stay
// for programming faults and for parsers deep inside a module, which turn them into a
// Result at the module's edge.
//
//     platform::Result<Prices> r = lookup(...);
//     if (!r) return show(r.message());
//     use(*r);
//
// Result<void> is spelled platform::Status; platform::ok() is its success.
#pragma once

#include <QString>
#include <cassert>
#include <utility>
#include <variant>

namespace platform {

// A failure on its way into any Result<T>: `return platform::Failure{text};`.
struct Failure {
    QString message;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // The failure's message for the user; empty when ok().
    QString message() const { return ok() ? QString() : std::get<1>(state_).message; }

private:
    std::variant<T, Failure> state_;
};

using Status = Result<std::monostate>;
inline Status ok() {
    return Status(std::monostate{});
}

}  // namespace platform
