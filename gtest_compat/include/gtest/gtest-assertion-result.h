// ::testing::AssertionResult: a verdict with the text that explains it.
#ifndef TEST_T_GTEST_ASSERTION_RESULT_H
#define TEST_T_GTEST_ASSERTION_RESULT_H
#pragma GCC system_header

#include <string>
#include <type_traits>

#include "gtest/gtest-message.h"

namespace testing {

// Holds a pass or fail verdict and, on the heap, an optional text that explains it. A null
// message_ means no text, so a result without one allocates nothing; the first text streamed in
// goes through Append. Each object owns its own string: copies duplicate it and moves take it
// over.
class AssertionResult {
public:
    AssertionResult(const AssertionResult &other)
        : success_(other.success_),
          message_(other.message_ != nullptr ? Copy(*other.message_) : nullptr) {}
    AssertionResult(AssertionResult &&other) noexcept
        : success_(other.success_), message_(other.message_) {
        // Without this reset both destructors would release the same string.
        other.message_ = nullptr;
    }
    // From anything that converts to bool (but not from another result).
    template <class T, class = std::enable_if_t<!std::is_convertible_v<T, AssertionResult>>>
    explicit AssertionResult(const T &success) : success_(static_cast<bool>(success)) {}
    // A result with no text (every passing form's) releases nothing.
    ~AssertionResult() {
        if (message_ != nullptr) Release(message_);
    }

    // The parameter is already a copy or a moved value, so swapping pointers is enough: the old
    // text leaves with the parameter's destructor, and self-assignment works too.
    AssertionResult &operator=(AssertionResult other) {
        success_ = other.success_;
        std::string *swapped = message_;
        message_ = other.message_;
        other.message_ = swapped;
        return *this;
    }

    explicit operator bool() const { return success_; }
    AssertionResult operator!() const {
        AssertionResult negated(!success_);
        // Only the verdict flips; the explanation is carried over unchanged.
        if (message_ != nullptr) negated.Append(*message_);
        return negated;
    }
    const char *message() const { return message_ != nullptr ? message_->c_str() : ""; }
    const char *failure_message() const { return message(); }

    template <class T>
    AssertionResult &operator<<(const T &value) {
        // Formatting through Message gives the text its rules, such as "(null)" for a null
        // pointer.
        Message text;
        text << value;
        Append(text.GetString());
        return *this;
    }
    AssertionResult &operator<<(std::ostream &(*manipulator)(std::ostream &)) {
        Message text;
        text << manipulator;
        Append(text.GetString());
        return *this;
    }

private:
    static std::string *Copy(const std::string &text);
    static void Release(std::string *text);
    void Append(const std::string &text);
    bool success_;
    std::string *message_ = nullptr;
};

inline AssertionResult AssertionSuccess() { return AssertionResult(true); }
inline AssertionResult AssertionFailure() { return AssertionResult(false); }
inline AssertionResult AssertionFailure(const Message &message) {
    // The operator returns a reference to the temporary, so the return value is a copy made before
    // that temporary dies.
    return AssertionFailure() << message;
}

}  // namespace testing

#endif
