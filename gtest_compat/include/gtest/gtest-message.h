// ::testing::Message: the text that `<<` appends to an assertion, a
// failure or a trace. Values stream as they would into a std::ostream,
// except null pointers, which read "(null)".
#ifndef TEST_T_GTEST_MESSAGE_H
#define TEST_T_GTEST_MESSAGE_H
#pragma GCC system_header

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

// Outside namespace testing, so that an operator<< of the global
// namespace is found for a value of any namespace, as it would be in the
// test's own code.
namespace test_t_gtest_stream {
template <class T>
void put(std::ostream &os, const T &value) {
    if constexpr (std::is_pointer_v<T> || std::is_member_pointer_v<T>) {
        if (value == nullptr) {
            os << "(null)";
            return;
        }
    }
    if constexpr (std::is_same_v<T, std::nullptr_t>)
        os << "(null)";
    else
        os << value;
}
}  // namespace test_t_gtest_stream

namespace testing {

class Message {
public:
    // The stream is made out of line: an assertion's failure branch,
    // written at every form, then costs a call rather than a stream.
    Message();
    Message(const Message &other);
    explicit Message(const char *text);
    explicit Message(const std::string &text);
    ~Message();
    Message &operator=(const Message &) = delete;

    template <class T>
    Message &operator<<(const T &value) {
        test_t_gtest_stream::put(*stream_, value);
        return *this;
    }
    Message &operator<<(const char *text) {
        test_t_gtest_stream::put(*stream_, text);
        return *this;
    }
    Message &operator<<(char *text) { return *this << static_cast<const char *>(text); }
    Message &operator<<(const std::string &text) {
        *stream_ << text;
        return *this;
    }
    Message &operator<<(bool value) { return *this << (value ? "true" : "false"); }
    Message &operator<<(std::ostream &(*manipulator)(std::ostream &)) {
        *stream_ << manipulator;
        return *this;
    }
    Message &operator<<(std::ios_base &(*manipulator)(std::ios_base &)) {
        *stream_ << manipulator;
        return *this;
    }
    std::string GetString() const;

private:
    std::ostream *stream_;
};

inline std::ostream &operator<<(std::ostream &os, const Message &message) {
    return os << message.GetString();
}

}  // namespace testing

#endif
