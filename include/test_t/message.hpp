#ifndef TEST_T_MESSAGE_HPP
#define TEST_T_MESSAGE_HPP

/* What a C++ form is built of, so that any form takes `<< anything` after
 * it (C++17):
 *
 *   switch (0) case 0: default:
 *   if (const test_t::form_scope scope{}; check(...)) {}
 *   else test_t::form_end{how} = test_t::message() << ...;
 *
 * While a form_scope lives, the failure that a check function reports is
 * held back; form_end's assignment, made only when the check failed (so
 * the message's operands are evaluated only then), reports it with the
 * message's text after its lines, then stops the test when `how` says so
 * (TEST_T_STOP_JUMP, TEST_T_STOP_THROW; -1 or TEST_T_STOP_RECORD go on).
 * A failure still held when the scope ends (an exception left the
 * message) is reported without the text. */

#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

#include "test_t_api.h"
#include "values.hpp"

namespace test_t {

class form_scope {
  public:
    form_scope() noexcept { test_t_form_begin(); }
    ~form_scope() { test_t_form_end(); }
    form_scope(const form_scope &) = delete;
    form_scope &operator=(const form_scope &) = delete;
};

/* ASSERT_NO_FATAL_FAILURE's scope: the fatal failures before its
 * statement. */
struct fatal_count_scope : form_scope {
    const uint64_t before = test_t_fatal_failures();
};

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
    template <class V>
    message &operator<<(const V &value) {
        if constexpr (values_detail::has_stream<V>::value)
            out_ << value;
        else
            print_value(out_, value);
        return *this;
    }
    message &operator<<(std::ostream &(*manipulator)(std::ostream &)) {
        out_ << manipulator;
        return *this;
    }
    std::string text() const { return out_.str(); }

  private:
    std::ostringstream out_;
};

struct form_end {
    int how;
    void operator=(const message &text) const {
        const std::string written = text.text();
        test_t_form_failed(written.data(), written.size(), how);
    }
};

}  // namespace test_t

#endif
