// A thread's own object, made at its first use and destroyed when the
// thread ends, like a thread_local object with a destructor, but without
// what such an object costs at its first use on a thread: the C library
// allocates a record to destroy it, and ends the program when memory has
// run out. A ThreadOwned is itself trivially destructible; its objects
// are destroyed through one thread-specific key, whose values need no
// allocation. On the thread that ends the program by exit, they are not
// destroyed (their memory goes with the process).
#ifndef TEST_T_CORE_THREAD_OWNED_H
#define TEST_T_CORE_THREAD_OWNED_H

#include <pthread.h>

#include <new>

namespace test_t {

struct ThreadOwnedBase {
    ThreadOwnedBase *next_owned;
    void (*destroy)(ThreadOwnedBase *);
    bool made;
};

namespace owned_detail {
inline thread_local ThreadOwnedBase *owned = nullptr;
inline pthread_key_t key;
inline bool key_made = false;
inline pthread_once_t key_once = PTHREAD_ONCE_INIT;

// Also the objects that a destructor makes on the way.
inline void destroy_owned(void *) {
    while (ThreadOwnedBase *object = owned) {
        owned = object->next_owned;
        object->destroy(object);
    }
}

inline void make_key() { key_made = pthread_key_create(&key, destroy_owned) == 0; }
}  // namespace owned_detail

// Puts `object` on the calling thread's list of objects destroyed at its end.
inline void own_until_thread_end(ThreadOwnedBase *object) {
    using namespace owned_detail;
    pthread_once(&key_once, make_key);
    object->next_owned = owned;
    owned = object;
    // Any value that is not null makes the key's destructor run.
    if (key_made) pthread_setspecific(key, &owned);
}

template <class T>
class ThreadOwned : ThreadOwnedBase {
public:
    constexpr ThreadOwned() : ThreadOwnedBase{nullptr, nullptr, false}, storage_{} {}
    T &get() {
        if (!made) {
            new (storage_) T();
            made = true;
            destroy = [](ThreadOwnedBase *base) {
                auto *self = static_cast<ThreadOwned *>(base);
                self->object()->~T();
                self->made = false;
            };
            own_until_thread_end(this);
        }
        return *object();
    }
    T &operator*() { return get(); }
    T *operator->() { return &get(); }

private:
    T *object() { return std::launder(reinterpret_cast<T *>(storage_)); }
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace test_t

#endif
