// The GoogleTest death forms over test_t's death-form child: the child
// says through a pipe of its own whether the statement returned or threw,
// and the test judges how it ended and what it wrote on standard error.
#include <fcntl.h>
#include <regex.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_t_gtest_bridge.h"
#include "gtest/gtest.h"
#include "test_t_api.h"

namespace testing {

// Runs a statement in a forked child and judges how that child ended. The constructor forks; the
// child runs the statement and calls ChildReturned or ChildThrew if it survives, which sends one
// byte through the pipe, while the parent calls Wait and then Judge. No byte means that the
// statement itself ended the process. Wait must come before Judge, because it fills in the status,
// the outcome and the error text that Judge reads.
#define TEST_T_GTEST_DEFINE_STATUS_PREDICATE_(name, number, ended, number_of) \
    bool name::operator()(int exit_status) const {                            \
        return ended(exit_status) && number_of(exit_status) == number##_;      \
    }
// The kind of ending is tested first, since the number taken from a wait status has a meaning only
// for that kind.
TEST_T_GTEST_FOR_EACH_STATUS_PREDICATE(TEST_T_GTEST_DEFINE_STATUS_PREDICATE_)
#undef TEST_T_GTEST_DEFINE_STATUS_PREDICATE_

namespace internal {
namespace {

constexpr char returned = 'R';
constexpr char threw = 'T';

// Each line of the child's standard error, marked as GoogleTest marks it.
std::string death_lines(const std::string &text) {
    std::string lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // At the last line end is npos, and substr cuts the huge count down to what is left. Empty
        // text still gives one marked line, and "a\n" gives two, the second empty.
        lines += "[  DEATH   ] " + text.substr(start, end - start) + "\n";
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

std::string exit_summary(int status) {
    if (WIFEXITED(status)) return "Exited with exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        std::string text = "Terminated by signal " + std::to_string(WTERMSIG(status));
        if (WCOREDUMP(status)) text += " (core dumped)";
        return text;
    }
    return "Ended with status " + std::to_string(status);
}

// -1: the expression does not compile; 1: it matches somewhere in `text`.
int search(const std::string &regex, const std::string &text) {
    regex_t compiled;
    if (regcomp(&compiled, regex.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return -1;
    // The expression may match anywhere in the text unless it anchors itself. REG_NOSUB above is
    // why no match array is needed.
    const int found = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0 ? 1 : 0;
    regfree(&compiled);
    return found;
}

}  // namespace

bool ExitedUnsuccessfully(int exit_status) {
    // Death by a signal counts as unsuccessful too, not just a non-zero exit status.
    return !(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0);
}

DeathTest::DeathTest(const char *statement, const char *file, int line)
    : statement_(statement), file_(file), line_(line) {
    int outcome[2] = {-1, -1};
    // The pipe must exist before the fork so that both processes hold it. If it cannot be made,
    // both ends stay -1 and later steps pass over them.
    if (pipe2(outcome, O_CLOEXEC) != 0) outcome[0] = outcome[1] = -1;
    pid_ = test_t_death_fork();
    if (pid_ == 0) {
        in_child_ = true;
        if (outcome[0] >= 0) close(outcome[0]);
        outcome_pipe_ = outcome[1];
        return;
    }
    // The parent gives up the write end and keeps only the end it reads. A failed fork also comes
    // this way, with a negative pid_ that Wait and Judge check.
    if (outcome[1] >= 0) close(outcome[1]);
    outcome_pipe_ = outcome[0];
}

void DeathTest::ChildReturned() {
    if (outcome_pipe_ >= 0) (void)!write(outcome_pipe_, &returned, 1);
    test_t_death_child_end();
    // _exit skips the exit handlers and static destructors that the child inherited from the test
    // program.
    _exit(0);
}

// The exit status is 0 here as in ChildReturned, so only the byte tells a throw from a return.
void DeathTest::ChildThrew() {
    if (outcome_pipe_ >= 0) (void)!write(outcome_pipe_, &threw, 1);
    test_t_death_child_end();
    _exit(0);
}

bool DeathTest::Wait() {
    if (pid_ < 0) {
        if (outcome_pipe_ >= 0) close(outcome_pipe_);
        error_ = "no child process could be started";
        return false;
    }
    char *err = nullptr;
    const bool ended = test_t_gtest_death_wait(pid_, &status_, &err) == 1;
    error_ = err != nullptr ? err : "";
    free(err);
    // Another child forked meanwhile may hold the pipe's other end: what
    // this child wrote is there by now, so the read does not wait.
    if (outcome_pipe_ >= 0) {
        fcntl(outcome_pipe_, F_SETFL, O_NONBLOCK);
        // Zero stands for no byte: the child died before it could report.
        if (read(outcome_pipe_, &outcome_, 1) != 1) outcome_ = 0;
        close(outcome_pipe_);
    }
    // A timeout overrides whatever byte was read, so a child that reported but then hung is still
    // judged as killed.
    if (!ended) outcome_ = 'K';
    return true;
}

// The checks go from the most basic failure to the finest, and the first that applies gives the
// message. The exit status matters only once the statement is known to have ended the process, and
// the error text only once the status is as expected.
AssertionResult DeathTest::Judge(bool status_ok, const std::string &regex) {
    (void)file_;
    (void)line_;
    const std::string head = std::string("Death test: ") + statement_ + "\n";
    if (pid_ < 0) return AssertionFailure() << head << "    Result: " << error_ << ".";
    // On this path error_ holds the child's standard error; with no child, as above, it holds the
    // reason instead.
    if (outcome_ == 'K')
        return AssertionFailure() << head << "    Result: did not end in time (killed).\n Error msg:\n"
                                  << death_lines(error_);
    if (outcome_ == returned)
        return AssertionFailure() << head << "    Result: failed to die.\n Error msg:\n"
                                  << death_lines(error_);
    if (outcome_ == threw)
        return AssertionFailure() << head << "    Result: threw an exception.\n Error msg:\n"
                                  << death_lines(error_);
    if (!status_ok)
        return AssertionFailure() << head
                                  << "    Result: died but not with expected exit code:\n"
                                     "            "
                                  << exit_summary(status_) << "\nActual msg:\n"
                                  << death_lines(error_);
    const int found = search(regex, error_);
    if (found < 0)
        return AssertionFailure() << head << "    Result: the regular expression \"" << regex
                                  << "\" is not valid.";
    if (found == 0)
        return AssertionFailure() << head
                                  << "    Result: died but not with expected error.\n"
                                     "  Expected: contains regular expression \""
                                  << regex << "\"\nActual msg:\n"
                                  << death_lines(error_);
    return AssertionSuccess();
}

}  // namespace internal
}  // namespace testing
