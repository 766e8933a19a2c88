// The subcases of the calling thread's test: the paths explored so far and
// the one being run. A path is done when its subcase ran and none of its
// own subcases was left for a later run.
#include "check/subcases.h"

#include <set>
#include <string>
#include <vector>

#include "test_t_api.h"

namespace test_t {
namespace {

struct Subcases {
    std::vector<std::string> path;  // the subcases entered, outermost first
    std::set<std::vector<std::string>> done;
    // Per depth: whether this run entered a subcase there, whether one was
    // left for a later run below the subcase entered at that depth.
    std::vector<bool> entered{false};
    std::vector<bool> left{false};
    bool unwound = false;  // a stop ended this run inside a subcase
};

thread_local Subcases *state = nullptr;

Subcases &current() {
    if (state == nullptr) state = new Subcases;
    return *state;
}

}  // namespace

// The state exists only while a test that has subcases runs.
void begin_subcases() {
    delete state;
    state = nullptr;
}

bool next_subcase_run() {
    if (state == nullptr) return false;
    Subcases &s = *state;
    const bool again = s.left[0];
    if (!again) {
        delete state;
        state = nullptr;
        return false;
    }
    s.path.clear();
    s.entered.assign(1, false);
    s.left.assign(1, false);
    s.unwound = false;
    return true;
}

std::string subcase_path() {
    if (state == nullptr || state->path.empty()) return std::string();
    std::string text;
    for (const std::string &name : state->path) text += (text.empty() ? "" : " / ") + name;
    return text;
}

}  // namespace test_t

bool test_t_subcase_enter(const char *name) {
    test_t::Subcases &s = test_t::current();
    const size_t depth = s.path.size();
    std::vector<std::string> path = s.path;
    path.emplace_back(name != nullptr ? name : "");
    if (s.done.count(path) != 0) return false;
    if (s.entered[depth]) {
        s.left[depth] = true;  // a sibling ran this time: this one waits
        return false;
    }
    s.entered[depth] = true;
    s.path = std::move(path);
    s.entered.resize(depth + 2);
    s.left.resize(depth + 2);
    s.entered[depth + 1] = false;
    s.left[depth + 1] = false;
    return true;
}

void test_t_subcase_leave(bool unwinding) {
    test_t::Subcases &s = test_t::current();
    if (s.path.empty()) return;
    const size_t depth = s.path.size() - 1;
    // A stop ends the run: the subcase it happened in is done, the ones
    // around it may hold subcases not seen yet.
    const bool finished = unwinding ? !s.unwound : !s.left[depth + 1];
    if (unwinding) s.unwound = true;
    if (finished) s.done.insert(s.path);
    if (!finished) s.left[depth] = true;
    s.path.pop_back();
}
