#ifndef TEST_T_MESSAGE_HPP
#define TEST_T_MESSAGE_HPP

/* What a C++ form is built of, so that any form takes `<< anything` after
 * it (C++17):
 *
 *   switch (0) case 0: default:
 *   if (test_t::form_begin(), test_t::form_passed(check(...))) {}
 *   else test_t::form_end{how} = test_t::message() << ...;
 *
 * Between test_t_form_begin and the form's end, the failure that a check
 * function reports is held back; form_end's assignment, made only when the
 * check failed (so the message's operands are evaluated only then),
 * reports it with the message's text after its lines, then stops the test
 * when `how` says so (TEST_T_STOP_JUMP, TEST_T_STOP_THROW; -1 or
 * TEST_T_STOP_RECORD go on). The runner reports a failure still held when
 * the body ends (an exception left the form). Nothing in a form has a
 * destructor, so that a form costs little to compile. */

#include <exception>
#include <ostream>
#include <string>
#include <type_traits>

#include "test_t_api.h"
#include "values.hpp"

namespace test_t {

/* test_t_form_begin and test_t_form_passed, in place. */
inline void form_begin() { ++test_t_form_depth; }
inline bool form_passed(bool passed) {
    if (passed && test_t_form_depth > 0) --test_t_form_depth;
    return passed;
}

/* A SUBCASE block: entered or not on this run of the body. */
class subcase {
  public:
    explicit subcase(const char *name)
        : entered_(test_t_subcase_enter(name)), exceptions_(std::uncaught_exceptions()) {}
    ~subcase() {
        if (entered_) test_t_subcase_leave(std::uncaught_exceptions() > exceptions_);
    }
    subcase(const subcase &) = delete;
    subcase &operator=(const subcase &) = delete;
    explicit operator bool() const { return entered_; }

  private:
    bool entered_;
    int exceptions_;
};

/* The text after a form: what operator<< of std::ostream writes, or, for
 * a type that has none, what test_t::print_value writes. */
class message {
  public:
    message() noexcept = default;
    message(const message &) = delete;
    message &operator=(const message &) = delete;
    template <class V>
    message &operator<<(const V &value) {
        if constexpr (values_detail::has_stream<V>::value)
            stream() << value;
        else
            print_value(stream(), value);
        return *this;
    }
    message &operator<<(std::ostream &(*manipulator)(std::ostream &)) {
        stream() << manipulator;
        return *this;
    }
    /* The text written, and the stream's end (form_end takes it once). */
    std::string take_text() {
        if (out_ == nullptr) return std::string();
        std::string written = out_->buffer.text();
        test_t_message_closed(out_);
        delete out_;
        out_ = nullptr;
        return written;
    }

  private:
    // Made at the first <<, so that a form without a message builds none;
    // released by take_text, or by the runner when an exception left it.
    struct text_stream {
        values_detail::bounded_buffer buffer{static_cast<std::size_t>(-1)};
        std::ostream out{&buffer};
    };
    static void release(void *stream) { delete static_cast<text_stream *>(stream); }
    std::ostream &stream() {
        if (out_ == nullptr) {
            out_ = new text_stream;
            test_t_message_opened(out_, release);
        }
        return out_->out;
    }
    text_stream *out_ = nullptr;
};

struct form_end {
    int how;
    void operator=(message &text) const {
        const std::string written = text.take_text();
        test_t_form_failed(written.data(), written.size(), how);
    }
    void operator=(message &&text) const { *this = text; }
};

}  // namespace test_t

#endif
