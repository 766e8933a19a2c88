// CONTEXT's text, attached to the failures of the calling thread's test,
// and SKIP_TEST.
#include "check/context.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "check/subcases.h"
#include "core/run_table.h"
#include "core/shared_record.h"
#include "report/events.h"

namespace test_t {
namespace {

// A fixed buffer per thread: CONTEXT in a loop allocates nothing.
constexpr size_t context_size = 512;
// The array's size counts its terminator, 7 bytes in all, so copying the whole of it to offset 505
// of the 512 also ends the cut text.
constexpr char cut_mark[] = " [...]";
thread_local char context[context_size];
thread_local bool has_context = false;

}  // namespace

// The result refers to either `message` or `storage`, so both must outlive its use.
const std::string &attach_context(const std::string &message, std::string &storage) {
    const Entry *entry = checked_entry();
    const bool row = entry != nullptr && entry->rows != nullptr;
    const std::string subcase = subcase_path();
    if (!row && !has_context && subcase.empty()) return message;
    // The message's lines end with a blank line; ours go before it.
    const size_t end = message.size() >= 2 && message.compare(message.size() - 2, 2, "\n\n") == 0
                           ? message.size() - 1
                           : message.size();
    // Of a 20-character message that ends in a blank line, the first 19 are kept: its last line
    // stays closed, and the newline appended at the end makes the blank line again.
    storage.assign(message, 0, end);
    if (!storage.empty() && storage.back() != '\n') storage += '\n';
    if (row) storage += std::string("Row: ") + entry->rows + "[" + std::to_string(entry->row) + "]\n";
    if (!subcase.empty()) storage += "Subcase: " + subcase + "\n";
    if (has_context) storage += std::string("Context: ") + context + "\n";
    storage += '\n';
    return storage;
}

// The flag alone decides whether there is a context, so the old text may stay in the buffer.
void clear_context() { has_context = false; }

}  // namespace test_t

void test_t_context(const char *format, ...) {
    using namespace test_t;
    if (format == nullptr) {
        has_context = false;
        return;
    }
    va_list args;
    va_start(args, format);
    const int size = vsnprintf(context, context_size, format, args);
    va_end(args);
    // A negative size means that the conversion failed, so the buffer is rewritten with the format
    // itself, printed as plain text.
    if (size < 0) {
        snprintf(context, context_size, "(CONTEXT's format '%s' could not be written)", format);
    } else if (static_cast<size_t>(size) >= context_size) {
        // Too long: cut, and say so.
        memcpy(context + context_size - sizeof cut_mark, cut_mark, sizeof cut_mark);
    }
    has_context = true;
}

void test_t_skip_test(const char *reason, const char *file, int line, const char *func) {
    using namespace test_t;
    Entry *entry = checked_entry();
    const char *why = reason != nullptr ? reason : "";
    // Taken before the entry changes and held until the function returns, so the flag, the reason
    // and the event share one turn.
    const RecordTurn turn(entry);
    if (entry != nullptr) {
        entry->skip_test = true;
        entry->skip_reason = why;
    }
    emit_test_skipped(
        TestSkipped{entry, entry != nullptr ? entry->node->label : func, why, file, line});
}
