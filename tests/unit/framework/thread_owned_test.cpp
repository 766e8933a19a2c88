// A thread's own objects: made at the first use on each thread, destroyed
// once when that thread ends, also those a destructor makes on the way,
// and never registered with the C library's thread-exit list.
#include "core/thread_owned.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <type_traits>

namespace {

std::atomic<int> made{0};
std::atomic<int> destroyed{0};

struct Counted {
    int uses = 0;
    Counted() { ++made; }
    ~Counted() { ++destroyed; }
};

thread_local test_t::ThreadOwned<Counted> counted;

// Its destructor uses `counted` again: that object too is destroyed.
struct UsesCounted {
    ~UsesCounted() { ++counted->uses; }
};
thread_local test_t::ThreadOwned<UsesCounted> uses_counted;

template <typename Body>
void on_thread(Body body) {
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, nullptr,
                                [](void *argument) -> void * {
                                    (*static_cast<Body *>(argument))();
                                    return nullptr;
                                },
                                &body));
    ASSERT_EQ(0, pthread_join(thread, nullptr));
}

TEST(ThreadOwned, IsTriviallyDestructible) {
    EXPECT_TRUE(std::is_trivially_destructible<test_t::ThreadOwned<Counted>>::value);
}

TEST(ThreadOwned, EachThreadHasItsOwnObjectDestroyedOnceAtItsEnd) {
    const int made_before = made, destroyed_before = destroyed;
    ++counted->uses;
    Counted *main_object = &*counted;
    on_thread([&] {
        EXPECT_EQ(0, counted->uses);
        EXPECT_NE(main_object, &*counted);
        ++counted->uses;
        EXPECT_EQ(1, counted->uses);
    });
    EXPECT_EQ(made_before + 2, made.load());
    EXPECT_EQ(destroyed_before + 1, destroyed.load());
    EXPECT_EQ(1, counted->uses);  // the main thread's, untouched
}

TEST(ThreadOwned, ThreadThatNeverUsesItMakesNone) {
    const int made_before = made, destroyed_before = destroyed;
    on_thread([] {});
    EXPECT_EQ(made_before, made.load());
    EXPECT_EQ(destroyed_before, destroyed.load());
}

TEST(ThreadOwned, ObjectsThatDestructorsMakeAreDestroyedToo) {
    const int made_before = made, destroyed_before = destroyed;
    on_thread([] { uses_counted.get(); });
    EXPECT_EQ(made_before + 1, made.load());
    EXPECT_EQ(destroyed_before + 1, destroyed.load());
}

}  // namespace
