// ::testing::AssertionResult: a verdict with the text that explains it.
#ifndef TEST_T_GTEST_ASSERTION_RESULT_H
#define TEST_T_GTEST_ASSERTION_RESULT_H
#pragma GCC system_header

#include <memory>
#include <string>
#include <type_traits>

#include "gtest/gtest-message.h"

namespace testing {

class AssertionResult {
public:
    AssertionResult(const AssertionResult &other)
        : success_(other.success_),
          message_(other.message_ != nullptr ? new std::string(*other.message_) : nullptr) {}
    AssertionResult(AssertionResult &&) = default;
    // From anything that converts to bool (but not from another result).
    template <class T, class = std::enable_if_t<!std::is_convertible_v<T, AssertionResult>>>
    explicit AssertionResult(const T &success) : success_(static_cast<bool>(success)) {}

    AssertionResult &operator=(AssertionResult other) {
        success_ = other.success_;
        message_.swap(other.message_);
        return *this;
    }

    explicit operator bool() const { return success_; }
    AssertionResult operator!() const {
        AssertionResult negated(!success_);
        if (message_ != nullptr) negated << *message_;
        return negated;
    }
    const char *message() const { return message_ != nullptr ? message_->c_str() : ""; }
    const char *failure_message() const { return message(); }

    template <class T>
    AssertionResult &operator<<(const T &value) {
        Message text;
        text << value;
        append(text.GetString());
        return *this;
    }
    AssertionResult &operator<<(std::ostream &(*manipulator)(std::ostream &)) {
        Message text;
        text << manipulator;
        append(text.GetString());
        return *this;
    }

private:
    void append(const std::string &text) {
        if (message_ == nullptr) message_.reset(new std::string);
        message_->append(text);
    }
    bool success_;
    std::unique_ptr<std::string> message_;
};

inline AssertionResult AssertionSuccess() { return AssertionResult(true); }
inline AssertionResult AssertionFailure() { return AssertionResult(false); }
inline AssertionResult AssertionFailure(const Message &message) {
    return AssertionFailure() << message;
}

}  // namespace testing

#endif
