// --tap: a listener in the console's place. Each test's diagnostics
// (failure messages, free text, what the body wrote to standard output)
// are noted in its record as they come; at its end its line and its notes,
// as "# " comments, are put together on the thread that runs it and
// written whole; under -p the tests come out in run order, each once all
// before it have ended.
//
// The report writes, through the sink, to a descriptor of its own: descriptor 1, which bodies
// write to, is a pipe whose text arrives here as comments, so that nothing
// but TAP reaches standard output. A run that cannot go on (a crash, an
// exit in a body, a timeout without --isolate, SIGTERM) ends its stream
// from the crash path: that part allocates nothing and writes with
// write(2) from buffers the reporter owns.
#include "report/tap.h"

#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "core/run_control.h"
#include "core/run_table.h"
#include "core/thread_owned.h"
#include "report/decimal.h"
#include "report/events.h"
#include "report/raw_writer.h"
#include "report/sink.h"
#include "report/std_streams.h"
#include "run/parallel/merge.h"
#include "run/parallel/state.h"
#include "test_t_api.h"

namespace test_t {
namespace tap_report {
namespace {

// To the report's own stream (and the save file): the sink's.
void write_out(const char *data, size_t size) { sink::write_stream(data, size); }

// Each line of `text` as a TAP comment, handed to emit(data, size) in
// pieces; a last line without its line break gets one.
template <typename Emit>
void comment_lines(const char *text, size_t size, Emit emit) {
    size_t begin = 0;
    while (begin < size) {
        const char *end = static_cast<const char *>(memchr(text + begin, '\n', size - begin));
        const size_t stop = end != nullptr ? static_cast<size_t>(end - text) : size;
        if (stop > begin) {
            emit("# ", 2);
            emit(text + begin, stop - begin);
        } else {
            emit("#", 1);
        }
        emit("\n", 1);
        begin = stop + 1;
    }
}

// A description cannot hold a line break, and '#' would start a directive.
template <typename Emit>
void description(const char *label, Emit emit) {
    for (const char *c = label; *c != '\0'; ++c) {
        if (*c == '#' || *c == '\\') emit("\\", 1);
        if (*c == '\n' || *c == '\r')
            emit(" ", 1);
        else
            emit(c, 1);
    }
}

void append(std::string &to, const char *text, size_t size) { to.append(text, size); }

void comment(std::string &to, const char *text, size_t size) {
    comment_lines(text, size, [&](const char *data, size_t n) { append(to, data, n); });
}
void comment(std::string &to, const std::string &text) { comment(to, text.data(), text.size()); }

// A reason on the test line: one line, without the spaces around it.
std::string one_line(const std::string &text) {
    const size_t first = text.find_first_not_of(" \n\r");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \n\r");
    std::string line = text.substr(first, last - first + 1);
    for (char &c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

// The calling thread's test's notes: its record's. A test the run table
// does not know, and a thread that runs no test, note into a text of the
// thread's own, which only such a test's line shows.
thread_local ThreadOwned<std::string> owned_unlisted_notes;
std::string &unlisted_notes() { return *owned_unlisted_notes; }

std::string &notes_of(Entry *entry) { return entry != nullptr ? entry->notes : unlisted_notes(); }

// The crash path reads a running test's notes from another thread: each
// change to a test's notes, and that reading, hold the lock of the test's
// stripe, so that notes that grow (and move) or are given back are never
// read half way.
struct NotesLock {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};
constexpr size_t notes_stripes = 64;
NotesLock notes_locks[notes_stripes];

pthread_mutex_t *notes_lock(Entry *entry) {
    return entry != nullptr ? &notes_locks[entry->number % notes_stripes].mutex : nullptr;
}

// Holds the lock of `entry`'s notes for a scope; a thread's own text for
// unlisted tests needs none.
class NotesHeld {
  public:
    explicit NotesHeld(Entry *entry) : lock_(notes_lock(entry)) {
        if (lock_ != nullptr) pthread_mutex_lock(lock_);
    }
    ~NotesHeld() {
        if (lock_ != nullptr) pthread_mutex_unlock(lock_);
    }
    NotesHeld(const NotesHeld &) = delete;
    NotesHeld &operator=(const NotesHeld &) = delete;

  private:
    pthread_mutex_t *lock_;
};

// A note is whole lines: a last line gets its line break.
void note(const char *text, size_t size) {
    if (size == 0) return;
    Entry *entry = checked_entry();
    NotesHeld held(entry);
    std::string &to = notes_of(entry);
    to.append(text, size);
    if (text[size - 1] != '\n') to += '\n';
}
void note(const std::string &text) { note(text.data(), text.size()); }

// The last line of an isolated test's own output, while its end has not
// been relayed yet: the parent relays the output in pieces that need not
// end where a line does.
thread_local ThreadOwned<std::string> owned_printed_tail;
std::string &printed_tail() { return *owned_printed_tail; }

// The test's output line that a piece's end cut, as one note.
void end_printed_line() {
    if (printed_tail().empty()) return;
    note(printed_tail());
    printed_tail().clear();
}

// A test's notes past this size go out at once, as comments before its
// line, so that a test that prints without end is never held whole.
constexpr size_t held_notes_limit = 64 * 1024;

struct Tap final : Listener {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    bool version_written = false;
    uint64_t written = 0;  // test lines so far: the next number is written + 1
    uint64_t next_rank = 0;
    std::map<uint64_t, std::string> waiting;  // by rank in the run: status line onwards
    std::vector<uint64_t> rank_in_round;      // by position in the run list
    uint64_t round_size = 0;

    void put(const std::string &text) { write_out(text.data(), text.size()); }

    // Numbers and writes `block` ("ok - ..." without its number) as the
    // next test; allocates nothing, for the crash path.
    void write_test(const std::string &block) {
        const size_t word = block.compare(0, 3, "not") == 0 ? 6 : 2;
        char number[max_decimal_size + 1];
        number[0] = ' ';
        const size_t number_size = 1 + decimal_text(++written, number + 1);
        const struct iovec pieces[3] = {{const_cast<char *>(block.data()), word},
                                        {number, number_size},
                                        {const_cast<char *>(block.data()) + word, block.size() - word}};
        sink::write_stream_pieces(pieces, 3);
    }

    void run_started(const RunStarted &) override {
        pthread_mutex_lock(&mutex);
        std::string head;
        if (!version_written) head += "TAP version 13\n";
        version_written = true;
        if (shuffle) head += "# SEED " + std::to_string(seed) + "\n";
        put(head);
        const RunOrder &order = run_order();
        rank_in_round.assign(table_size(), UINT64_MAX);
        for (size_t k = 0; k < order.size(); ++k) rank_in_round[order[k]] = k;
        round_size = order.size();
        next_rank = 0;
        waiting.clear();
        pthread_mutex_unlock(&mutex);
    }
    void round_started(const RoundStarted &e) override {
        std::string line = "# ROUND " + std::to_string(e.round);
        if (e.rounds > 0) line += " of " + std::to_string(e.rounds);
        line += "\n";
        pthread_mutex_lock(&mutex);
        flush_waiting();
        put(line);
        pthread_mutex_unlock(&mutex);
    }
    // The calling thread's test's notes, written out past the limit. Only
    // this thread (or one its body started and joins) changes them, so
    // their size needs no lock; the notes
    // leave them under the reporter's lock, which the crash path takes
    // before it reads them, so that it finds them either still there or
    // written.
    void spill_notes() {
        Entry *entry = checked_entry();
        if (notes_of(entry).size() < held_notes_limit) return;
        pthread_mutex_lock(&mutex);
        {
            NotesHeld held(entry);
            std::string &kept = notes_of(entry);
            std::string lines;
            comment(lines, kept);
            put(lines);
            kept.clear();
        }
        pthread_mutex_unlock(&mutex);
    }
    void test_started(const TestStarted &e) override {
        printed_tail().clear();
        unlisted_notes().clear();
        NotesHeld held(e.entry);
        notes_of(e.entry).clear();
    }
    void check_failed(const CheckFailed &e) override {
        end_printed_line();
        note(e.message);
        note(std::string("---------- 1 test failed from ") + e.func);
        spill_notes();
    }
    // The going-on SKIP is a note: the test runs on and its checks give
    // its verdict, as the summary counts it.
    void skipped(const Skipped &e) override {
        end_printed_line();
        note(one_line(e.banner));
        note(std::string(e.file) + ":" + std::to_string(e.line) + ":" + e.func + "(): Skipped");
    }
    void text(const char *text, size_t size) override {
        end_printed_line();
        note(text, size);
        spill_notes();
    }
    // An isolated test's own standard output, relayed by the parent: a
    // line that a piece cut waits for the rest of it.
    void printed(const char *text, size_t size) override {
        const char *last = static_cast<const char *>(memrchr(text, '\n', size));
        if (last == nullptr) {
            printed_tail().append(text, size);
            if (printed_tail().size() >= held_notes_limit) end_printed_line();
        } else {
            const size_t whole = static_cast<size_t>(last - text) + 1;
            if (printed_tail().empty()) {
                note(text, whole);
            } else {
                printed_tail().append(text, whole);
                end_printed_line();
            }
            printed_tail().assign(last + 1, size - whole);
        }
        spill_notes();
    }
    // A body that did not return, in a run that goes on (an isolated child
    // that crashed, a body that ended its thread): said first under the
    // test's line.
    void test_aborted(const TestAborted &e) override {
        end_printed_line();
        const std::string first = std::string(ending_word(e.ending)) + " " + e.detail + "\n";
        NotesHeld held(e.entry);
        notes_of(e.entry).insert(0, first);
    }
    void exception(const ExceptionEscaped &e) override {
        end_printed_line();
        note("EXCEPTION " + std::string(e.label) + " " + e.what);
    }
    void test_ended(const TestEnded &e) override {
        const bool failed = e.entry != nullptr ? is_failure(e.entry->verdict) : e.failed != 0;
        std::string block = failed ? "not ok" : "ok";
        block += " - ";
        description(e.label, [&](const char *data, size_t n) { append(block, data, n); });
        // SKIP_TEST: the verdict that the summary counts as skipped.
        if (e.failed == 0 && e.entry != nullptr && e.entry->verdict == Verdict::skipped) {
            block += " # SKIP";
            const std::string reason = one_line(e.entry->skip_reason);
            if (!reason.empty()) block += " " + reason;
        }
        block += "\n";
        end_printed_line();
        {
            NotesHeld held(e.entry);
            std::string &kept = notes_of(e.entry);
            comment(block, kept);
            // The record keeps no notes past the test's line: memory stays
            // bounded by the tests under way.
            std::string().swap(kept);
        }
        // Under -p the bodies share descriptor 1: what it holds goes out now,
        // in the order they wrote it, not with this line, which may wait
        // for its rank.
        if (parallel_run_active.load(std::memory_order_acquire))
            take_body_output(comment_out_now, this);
        else
            take_body_output([](const char *data, size_t size, void *to) {
                comment(*static_cast<std::string *>(to), data, size);
            }, &block);
        pthread_mutex_lock(&mutex);
        const bool in_queue = parallel_run_active.load(std::memory_order_acquire) &&
                              e.entry != nullptr && e.entry->number < rank_in_round.size() &&
                              rank_in_round[e.entry->number] != UINT64_MAX;
        if (in_queue) {
            // Its rank in the whole run: rounds follow one another.
            const uint64_t round = rounds.round > 0 ? rounds.round - 1 : 0;
            waiting[round * round_size + rank_in_round[e.entry->number]] = block;
            while (!waiting.empty() && waiting.begin()->first == next_rank) {
                write_test(waiting.begin()->second);
                waiting.erase(waiting.begin());
                ++next_rank;
            }
        } else {
            write_test(block);
        }
        pthread_mutex_unlock(&mutex);
    }
    // Whatever waits (a gap left by a stopped run) comes out in rank order.
    void flush_waiting() {
        for (auto &kept : waiting) write_test(kept.second);
        if (!waiting.empty()) next_rank = waiting.rbegin()->first + 1;
        waiting.clear();
    }
    // The bodies' text as comments, written at once.
    static void comment_out_now(const char *data, size_t size, void *tap) {
        std::string lines;
        comment(lines, data, size);
        Tap &self = *static_cast<Tap *>(tap);
        pthread_mutex_lock(&self.mutex);
        self.put(lines);
        pthread_mutex_unlock(&self.mutex);
    }
    void run_ended(const RunEnded &) override {
        std::string tail;
        take_body_output([](const char *data, size_t size, void *to) {
            comment(*static_cast<std::string *>(to), data, size);
        }, &tail);
        pthread_mutex_lock(&mutex);
        flush_waiting();
        if (rounds.stopped)
            tail += "# STOPPED after the first failed test (--fail-fast): " +
                    std::to_string(rounds.not_run) + " tests did not run\n";
        tail += "1.." + std::to_string(written) + "\n";
        put(tail);
        pthread_mutex_unlock(&mutex);
    }
    void report_ended(const ReportEnded &) override { finish(); }

    // The end of the stream: standard output is the program's again, and
    // what could not be written is said.
    void finish() {
        restore_body_output();
        if (!sink::release_stream()) report_undelivered = true;
    }
};

Tap *listener = nullptr;

// ---- the crash path ----

// The lines of the end, gathered in a buffer of the reporter's own and
// written when it fills.
struct ToReport {
    void operator()(const char *data, size_t size) const { write_out(data, size); }
};
RawWriter<8192, ToReport> end_writer;

void comment_into_end(const char *text, size_t size, void *) {
    comment_lines(text, size, [](const char *data, size_t n) { end_writer.put(data, n); });
}

// A lock of the reporter's, taken by the crash path. A lock that stays
// held (by a thread stopped inside the reporter, the faulting one say) is
// given up on after a short while: false.
bool take_within_a_while(pthread_mutex_t &mutex) {
    for (int tries = 0; tries < 200; ++tries) {
        if (pthread_mutex_trylock(&mutex) == 0) return true;
        struct timespec pause_for{0, 1000000};
        nanosleep(&pause_for, nullptr);
    }
    return false;
}

// A test's notes so far, as comments, read under their lock; when the
// lock cannot be had, the notes are left out rather than read as they
// change.
void notes_into_end(Entry *entry) {
    pthread_mutex_t &lock = *notes_lock(entry);
    if (!take_within_a_while(lock)) return;
    comment_into_end(entry->notes.data(), entry->notes.size(), nullptr);
    pthread_mutex_unlock(&lock);
}

}  // namespace

void start() {
    if (listener == nullptr) listener = new Tap;
    replace_console(listener);
    // -s takes effect under -p: the save file gets the stream, and the
    // runner, which would save the console's report there, leaves it.
    if (test_t_is_parallel_nb && test_t_savelog != nullptr) {
        if (!sink::save_stream_to(test_t_savelog)) report_undelivered = true;
        test_t_savelog = nullptr;
    }
    sink::own_stream(divert_body_output(Tap::comment_out_now, listener));
}

void end_abnormally(Entry *const *tests, size_t count, Entry *const *others, size_t other_count,
                    const char *word, const char *detail, const char *reason) {
    if (listener == nullptr) return;
    Tap &tap = *listener;
    // Taken for good: no other thread writes a line after the end.
    take_within_a_while(tap.mutex);
    tap.flush_waiting();
    // The text that bodies wrote goes with the first test named.
    bool body_output_taken = false;
    for (size_t k = 0; k < count; ++k) {
        Entry *entry = tests[k];
        end_writer.put("not ok ");
        end_writer.put_number(++tap.written);
        end_writer.put(" - ");
        description(entry->node->label, [](const char *data, size_t n) { end_writer.put(data, n); });
        end_writer.put("\n# ");
        end_writer.put(word);
        end_writer.put(" ");
        end_writer.put(detail);
        end_writer.put("\n");
        notes_into_end(entry);
        if (!body_output_taken) {
            take_body_output_at_end(comment_into_end, nullptr);
            body_output_taken = true;
        }
    }
    if (!body_output_taken) take_body_output_at_end(comment_into_end, nullptr);
    // The tests that other threads were running have no verdict: their
    // text so far, as comments.
    for (size_t i = 0; i < other_count; ++i) {
        Entry *entry = others[i];
        end_writer.put("# still running, no verdict: ");
        end_writer.put(entry->node->label);
        end_writer.put("\n");
        // Its thread may be adding to them: what is there so far, each
        // line ended.
        notes_into_end(entry);
    }
    end_writer.put("1..");
    end_writer.put_number(tap.written);
    end_writer.put("\nBail out! ");
    end_writer.put(reason);
    end_writer.put("\n");
    end_writer.flush();
}

}  // namespace tap_report
}  // namespace test_t
