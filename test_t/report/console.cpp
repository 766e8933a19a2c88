/*
 * Turns the events of a run into report lines. The Console methods put their text together plain,
 * in a buffer kept per thread for the frequent lines and through a printf format for others, and
 * pass it to write_line(), which adds the colour and makes one call to the sink. run_started() has
 * to come before the lines of any worker, since it prepares the sink for the thread count. Pass
 * lines take a shorter way: check_passed() keeps the finished line, colour included, and hands it
 * straight to the sink.
 */
#include "report/console.h"

#include <cstring>

#include "core/options.h"
#include "core/run_control.h"
#include "core/run_table.h"
#include "core/thread_owned.h"
#include "report/decimal.h"
#include "report/sink.h"
#include "run/runner.h"
#include "run/parallel/state.h"

namespace test_t {

// The constexpr constructor lets this object be ready before any dynamic initialiser runs.
Console console;

namespace {

// Macros rather than constants, so that check_passed() can join them to a literal at compile time.
#define TEST_T_GREEN "\033[0;32m"
#define TEST_T_RED "\033[0;31m"
#define TEST_T_RESET "\033[0m"

// Holds a coloured line that is too long for the stack buffer of write_line().
thread_local ThreadOwned<std::string> line_buffer;

const char *escape_of(Colour colour) {
    switch (colour) {
        case Colour::pass: return TEST_T_GREEN;
        case Colour::fail: return TEST_T_RED;
        case Colour::reset: return TEST_T_RESET;
        // Listed without a default, so that a compiler can warn when a Colour is added and has no
        // case here.
        case Colour::none: break;
    }
    return "";
}

// The leading rule of '=' or '-', with the upper-case word that follows it.
size_t lead_length(const char *s, size_t n) {
    // In "===== FAIL a" the rule ends at 5 and the word at 10, so the result is 10. The word
    // counts only when a space, a newline or the end follows it: in "========== Running" the scan
    // stops after the R, and the result stays at the rule's 10.
    size_t i = 0;
    while (i < n && (s[i] == '=' || s[i] == '-')) ++i;
    if (i < n && s[i] == ' ') {
        size_t j = i + 1;
        while (j < n && s[j] >= 'A' && s[j] <= 'Z') ++j;
        if (j > i + 1 && (j == n || s[j] == ' ' || s[j] == '\n')) i = j;
    }
    return i;
}

using sink::put;

// The lines written once or more per test are put together by hand, which
// costs a fraction of a formatted print.
thread_local ThreadOwned<std::string> plain_buffer;

// Returns the calling thread's one buffer, so a line must be written before the next is started: a
// second call wipes the first text.
std::string &start_line(const char *text) {
    plain_buffer->assign(text);
    return *plain_buffer;
}

std::string &operator<<(std::string &line, const char *text) { return line.append(text); }

// Only the two 64-bit types have overloads. A plain int converts to both equally well and does not
// compile, so a caller must cast it.
std::string &operator<<(std::string &line, uint64_t value) {
    char text[max_decimal_size];
    // decimal_text() adds no terminator, hence the length. append() reads the digits only after
    // both arguments are evaluated, so they are in place by then.
    return line.append(text, decimal_text(value, text));
}

std::string &operator<<(std::string &line, int64_t value) {
    char text[max_decimal_size];
    return line.append(text, decimal_text(value, text));
}

void write(const std::string &line, Colour colour) {
    write_line(line.data(), line.size(), colour, Paint::lead);
}

void print_failed_list(const test_t_failed_node *first) {
    // The slot is looked up only while a parallel run is active; -1 makes the list leave out the
    // thread, as does a slot outside 0 to test_t_parallel_nb - 1.
    const int64_t slot =
        parallel_run_active.load(std::memory_order_acquire) ? calling_slot() : -1;
    const bool on_worker = slot >= 0 && slot < test_t_parallel_nb;
    for (const test_t_failed_node *node = first; node != nullptr; node = node->next) {
        if (on_worker)
            write_linef(Colour::fail, Paint::lead, "===== FAIL %s, on thread[%ld]\n", node->label,
                        static_cast<long>(slot));
        else
            write_linef(Colour::fail, Paint::lead, "===== FAIL %s\n", node->label);
    }
    // Colour::reset puts a reset before the rule as well as after it, so the closing rule is in
    // the terminal's own colour.
    write_linef(Colour::reset, Paint::lead, "==========%s\n", "");
}

}  // namespace


// With test_t_unicolour or Colour::none the text goes on unchanged, and the paint has no effect.
void write_line(const char *plain, size_t size, Colour colour, Paint paint) {
    if (test_t_unicolour || colour == Colour::none) {
        put(plain, size);
        return;
    }
    // One write per line, so that threads sharing a stream never split it.
    const char *escape = escape_of(colour);
    const size_t escape_size = strlen(escape);
    static const char reset[] = TEST_T_RESET;
    const size_t reset_size = sizeof reset - 1;
    // lead is where the reset goes. For Paint::whole that is after the last byte, newline
    // included; npos, for Paint::start, means no reset at all, so the colour stays on after the
    // line.
    const size_t lead = paint == Paint::lead ? lead_length(plain, size)
                        : paint == Paint::whole ? size
                                                : std::string::npos;
    // Must equal what the copies below write, since it alone decides whether the stack buffer is
    // large enough. For "===== FAIL a" and a newline in red: 7 of escape, 13 of text and 4 of
    // reset make 24.
    const size_t total = escape_size + size + (lead != std::string::npos ? reset_size : 0);
    char small[1024];
    std::string &large = *line_buffer;
    char *out = small;
    if (total > sizeof small) {
        large.resize(total);
        out = &large[0];
    }
    char *at = out;
    memcpy(at, escape, escape_size);
    at += escape_size;
    if (lead == std::string::npos) {
        memcpy(at, plain, size);
        at += size;
    } else {
        memcpy(at, plain, lead);
        at += lead;
        memcpy(at, reset, reset_size);
        at += reset_size;
        memcpy(at, plain + lead, size - lead);
        at += size - lead;
    }
    put(out, static_cast<size_t>(at - out));
}

void write_linef(Colour colour, Paint paint, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // The text lives only for the length of this call, so write_line() has to be done with it
    // before returning. When formatting fails, nothing is written.
    use_formatted(format, args,
                  [&](const char *text, size_t size) { write_line(text, size, colour, paint); });
    va_end(args);
}

std::string format_text(const char *format, va_list args) {
    va_list copy;
    // vsnprintf uses up its va_list, so measuring takes a copy and printing takes the original.
    // The caller cannot use args again afterwards.
    va_copy(copy, args);
    const int size = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) vsnprintf(&text[0], text.size() + 1, format, args);
    return text;
}

struct timespec now() {
    // This is the wall clock, so the gap between two readings also takes in any clock adjustment
    // made between them.
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

Duration duration_since(const struct timespec &start, const struct timespec &end) {
    Duration d{};
    d.total_tail = "";
    // Only the first letter counts; a null setting or any letter but s and n gives milliseconds. A
    // gap of 1.5 seconds reads "1.500000 s", "1500000000 ns" or "1500.000000 ms".
    const char unit = test_t_timeunit != nullptr ? test_t_timeunit[0] : 'm';
    if (unit == 's') {
        snprintf(d.text, sizeof d.text, "%lf s", diff_timespec_seconds(end, start));
        d.total_tail = " ";
    } else if (unit == 'n') {
        snprintf(d.text, sizeof d.text, "%ld ns", diff_timespec_nanoseconds(end, start));
    } else {
        snprintf(d.text, sizeof d.text, "%lf ms", diff_timespec_milliseconds(end, start));
    }
    return d;
}

// ---- the report's lines ----

void Console::run_started(const RunStarted &e) {
    // Before any worker starts.
    sink::prepare(e.threads);
    // Zero threads stands for a sequential run, here and in run_ended().
    if (e.threads == 0)
        write_linef(Colour::pass, Paint::lead, "========== Running %lu tests.\n",
                    static_cast<unsigned long>(e.tests));
    else
        write_linef(Colour::pass, Paint::lead, "========== Running tests on %ld threads\n",
                    static_cast<long>(e.threads));
    // The order can be replayed with --seed.
    if (shuffle)
        write_linef(Colour::pass, Paint::lead, "===== SEED %lu\n", static_cast<unsigned long>(seed));
}

void Console::round_started(const RoundStarted &e) {
    // Without a positive number of rounds there is no total to show, so only the current round is
    // named.
    if (e.rounds > 0)
        write_linef(Colour::pass, Paint::lead, "===== ROUND %lu of %ld\n",
                    static_cast<unsigned long>(e.round), static_cast<long>(e.rounds));
    else
        write_linef(Colour::pass, Paint::lead, "===== ROUND %lu\n", static_cast<unsigned long>(e.round));
}

void Console::thread_started(const ThreadStarted &e) {
    write_linef(Colour::pass, Paint::lead,
                "========== Running tests on thread[%ld] ========== ==threadID== %ld \n",
                static_cast<long>(e.slot), e.thread_id);
}

void Console::test_started(const TestStarted &e) {
    std::string &line = start_line("====== RUN ") << e.label;
    // A negative slot means that the line names no thread.
    if (e.slot >= 0) line << " on thread[" << e.slot << "]";
    sink::test_starting(e.slot);
    write(line << "\n", Colour::pass);
    sink::test_started();
}

// Most checks of a test pass in one body: its pass line is kept, made
// anew when the body or the colour setting changes.
namespace {
// The key is a copy of the name together with the colour setting; made tells a line that was built
// from a fresh, empty record.
struct PassLine {
    std::string func;   // the body it names
    bool plain = false;
    bool made = false;
    std::string line;   // as written
};
thread_local ThreadOwned<PassLine> pass_line;

// Compares without measuring func first. With "sum" kept and "sum_all" given, the first 3
// characters match but func[3] is '_', so the answer is no. When strncmp finds n equal characters,
// func has at least n, so func[n] can be read.
bool names(const PassLine &cached, const char *func) {
    const size_t n = cached.func.size();
    return cached.made && strncmp(cached.func.data(), func, n) == 0 && func[n] == '\0';
}
}  // namespace

// A false answer lets emit_check_passed() skip its turn for a thread that takes turns, provided no
// other listener wants passes.
bool Console::hears_passes() const { return pass_lines && !quiet; }

void Console::check_passed(const char *func) {
    // The ready mains print no pass line unless asked (-v): nothing of it
    // is made.
    if (!pass_lines) return;
    PassLine &cached = *pass_line;
    // A run of checks in one body under one colour setting builds the line once and then only
    // writes it.
    if (!names(cached, func) || cached.plain != test_t_unicolour) {
        cached.func = func;
        cached.plain = test_t_unicolour;
        cached.made = true;
        // The brackets around the middle part make it a std::string first; without them the +
        // would try to add two character pointers.
        cached.line = (test_t_unicolour ? "----------" : TEST_T_GREEN "----------" TEST_T_RESET) +
                      (" 1 test passed from " + cached.func) + " \n\n";
    }
    // Quiet: pass lines print nothing.
    if (!quiet) put(cached.line);
}

void Console::check_failed(const CheckFailed &e) {
    write_line(e.message.data(), e.message.size(), Colour::none, Paint::lead);
    // The word after the rule starts with a digit, so only the dashes turn red.
    write(start_line("---------- 1 test failed from ") << e.func << " \n", Colour::fail);
}

void Console::skipped(const Skipped &e) {
    write_line(e.banner, strlen(e.banner), Colour::pass, Paint::whole);
    write_linef(Colour::none, Paint::lead, "%s:%d:%s(): %s\n\n", e.file, e.line, e.func,
                " Skiped");
}

void Console::test_skipped(const TestSkipped &e) {
    write_linef(Colour::pass, Paint::lead, "===== SKIPPED %s %s\n", e.label, e.reason);
}

void Console::text(const char *text, size_t size) {
    write_line(text, size, Colour::none, Paint::lead);
}

void Console::exception(const ExceptionEscaped &e) {
    // Painted whole, so the reset comes after the newline and a message of several lines is red
    // throughout.
    write_linef(Colour::fail, Paint::whole, "===== EXCEPTION %s %s\n", e.label, e.what.c_str());
}

// What a child printed on its own goes where a body's own output goes in
// a run without --isolate: straight on, held by no --quiet.
void Console::printed(const char *text, size_t size) { sink::put_now(text, size); }

void Console::test_aborted(const TestAborted &e) {
    // ending_word() gives words such as CRASH in upper case, which lets lead_length() take them
    // into the coloured part.
    write_linef(Colour::fail, Paint::lead, "===== %s %s %s\n", ending_word(e.ending), e.label,
                e.detail);
}

void Console::test_ended(const TestEnded &e) {
    const Duration d = duration_since(e.start, e.end);
    const bool failed = e.failed != 0;
    const Colour verdict = failed ? Colour::fail : Colour::pass;
    // The FAIL line is written before the DONE line is started, because both use the same buffer.
    // A failed test gets both lines, the DONE line in red too.
    if (failed) {
        std::string &line = start_line("===== FAIL ") << e.failed << " tests failed from " << e.label;
        if (e.slot >= 0)
            line << " on thread[" << e.slot << "], " << static_cast<int64_t>(e.failed_on_thread)
                 << " tests failed on thread[" << e.slot << "]";
        write(line << "\n", Colour::fail);
    }
    std::string &line = start_line("===== DONE ") << e.passed << " tests passed from " << e.label
                                                   << " (" << d.text << ")";
    if (e.slot >= 0) line << ", on thread[" << e.slot << "]";
    write(line << "\n\n", verdict);
    // SKIP marks a test that goes on; SKIP_TEST ends it as skipped: -q
    // shows both, and a failure.
    sink::test_ended(failed || (e.entry != nullptr && (e.entry->skipped || e.entry->skip_test)),
                     diff_timespec_nanoseconds(e.end, e.start));
}

void Console::failed_listed(const test_t_failed_node *first) { print_failed_list(first); }

void Console::thread_ended(const ThreadEnded &e) {
    const Duration d = duration_since(e.start, e.end);
    write_linef(Colour::pass, Paint::lead, "========== %lu tests ran on thread[%ld]. (%s total)%s\n",
                static_cast<unsigned long>(e.tests), static_cast<long>(e.slot), d.text,
                d.total_tail);
    write_linef(Colour::pass, Paint::lead, "===== PASS %lu tests passed on thread[%ld]\n",
                static_cast<unsigned long>(e.passed), static_cast<long>(e.slot));
    // A thread without failures has no list, and its summary ends with the PASS line.
    if (e.failed_list == nullptr) return;
    write_linef(Colour::fail, Paint::lead, "===== FAIL %lu tests failed on thread[%ld], listed below:\n",
                static_cast<unsigned long>(e.failed), static_cast<long>(e.slot));
    print_failed_list(e.failed_list);
}

void Console::run_ended(const RunEnded &e) {
    const Duration d = duration_since(e.start, e.end);
    if (e.threads == 0)
        write_linef(Colour::pass, Paint::lead, "========== %lu tests ran. (%s total)\n",
                    static_cast<unsigned long>(e.tests), d.text);
    else
        write_linef(Colour::pass, Paint::lead, "========== %lu tests ran on %ld threads. (%s total)%s\n",
                    static_cast<unsigned long>(e.tests), static_cast<long>(e.threads), d.text,
                    d.total_tail);
    if (rounds.stopped)
        write_linef(Colour::fail, Paint::lead,
                    "===== STOPPED after the first failed test (--fail-fast): %lu tests did not run\n",
                    static_cast<unsigned long>(rounds.not_run));
    // The pass, skip and fail totals come from global counters, while the number of tests run and
    // disabled comes from the event.
    write_linef(Colour::pass, Paint::lead, "===== PASS %lu tests\n",
                static_cast<unsigned long>(test_t_count_pass_global));
    const uint64_t skipped = count_skip_global.load();
    if (skipped != 0)
        write_linef(Colour::pass, Paint::lead, "===== SKIPPED %lu tests\n",
                    static_cast<unsigned long>(skipped));
    if (e.disabled != 0)
        write_linef(Colour::pass, Paint::lead, "===== DISABLED %lu tests\n",
                    static_cast<unsigned long>(e.disabled));
    // A run with nothing on the failed list ends here, so the closing count appears only after
    // failures.
    if (test_t_failed_l == nullptr) return;
    write_linef(Colour::fail, Paint::lead, "===== FAIL %lu tests, listed below:\n",
                static_cast<unsigned long>(test_t_count_fail_global));
    print_failed_list(test_t_failed_l);
    // The text starts with a newline, so there is no leading rule to wrap; Paint::start puts one
    // reset in front and leaves the terminal in its own colour.
    write_linef(Colour::reset, Paint::start, "\n%ld FAILED TESTS \n",
                static_cast<long>(test_t_count_fail_global));
}

}  // namespace test_t
