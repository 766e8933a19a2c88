// What a failure of the running test carries besides its own message: the
// table row it runs and the text of the last CONTEXT.
#ifndef TEST_T_CHECK_CONTEXT_H
#define TEST_T_CHECK_CONTEXT_H

#include <string>

namespace test_t {

// The failure message with the row and context lines before its closing
// blank line; `message` itself when there is nothing to add (`storage`
// holds the longer text).
const std::string &attach_context(const std::string &message, std::string &storage);
// Forgets the calling thread's context (a test starts or ends).
void clear_context();

}  // namespace test_t

#endif
