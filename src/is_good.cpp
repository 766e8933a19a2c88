// The program's own suite. Eight of its tests fail on purpose, so that a
// run shows every kind of report line; the forms stand on fixed lines,
// which the failure messages print.
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include "permutation_t.h"
#include "test_t.h"
#include "test_t_names.h"

// Records the suite creates are released when their variable goes out of
// scope, whichever way the body ends: the array first, then the record.
static void release_char_permutation(PERMUTATION_TYPE_CHAR **record);
static void release_index_form(PERMUTATION_TYPE_SIZE_T **record);
TEST(size_permutation2) {
    PRINT_REPORT("another size_permutation2 again\n");
    ASSERT_TRUE(0);
}

TEST(size_permutation) {
    PERMUTATION_TYPE_CHAR *p __attribute__((cleanup(release_char_permutation))) =
        CREATE_PERMUTATION_TYPE_CHAR(3);
    PRINT_REPORT(" size = %lu \n", p->size);

    EXPECT_EQ_TYPE_L_INT(p->size, 3);
    PRINT_REPORT("test size_permutation2\n");
}
TEST(size_permutation2) {
    PRINT_REPORT("another size_permutation2 again false\n");
    bool val_bool = false;
    ASSERT_TRUE(val_bool);
}

TEST(size_permutation2) {
    PRINT_REPORT("test size_permutation2\n");
    bool val_bool = true;
    ASSERT_FALSE(val_bool);
}

// Adjacent floats near 1 lie outside the float comparator's window, so the
// second equality stops the body and line 55 never runs. Adjacent doubles
// near 1 lie within the double comparator's: the last operand of
// double_equal is the double next above b.


TEST(float_equal) {
    PRINT_REPORT("another size_permutation2 float\n");
    ASSERT_TRUE(1);
    float a = 1.00001f;
    float b = 1.00001f;
    ASSERT_EQ_TYPE_FLOAT(a, b);
    b = 1.0000101f;
    ASSERT_EQ_TYPE_FLOAT(a, b);
    ASSERT_EQ_TYPE_FLOAT(1.0000102f, b);
}
TEST(double_equal) {
    PRINT_REPORT("another size_permutation2 double\n");
    ASSERT_TRUE(1);
    double a = 1.00000001;
    double b = 1.00000001;
    ASSERT_EQ_TYPE_DOUBLE(a, b);
    b = 1.00000001;
    ASSERT_EQ_TYPE_DOUBLE(a, b);
    ASSERT_EQ_TYPE_DOUBLE(1.0000000100000002, b);
}

// Stops at its first check: lines 73 and 74 never run.


TEST() {
    ASSERT_FALSE(1);
    ASSERT_TRUE(1);
    ASSERT_TRUE(1);
}

TEST() {
    sleep(3);
    int a = 5;
    long b = 5;
    ASSERT_EQ_TYPE_L_INT(a, b);
    a = 4;
    ASSERT_EQ_TYPE_L_INT(a, b);
}

// A failing continuing form lets the body go on to the skip.
TEST(expect) {
    sleep(2);
    int a = 5;
    int b = 6;
    EXPECT_EQ_TYPE_L_INT(a, b);

    SKIP("on skip eq string");
}

TEST() {
    PRINT_REPORT("no test, only print\n");
}

TEST() {
    PRINT_REPORT("no test, only print\n");
}

TEST() {
    PRINT_REPORT("no test, only print\n");
}

// Six characters and their ranks in sorted order (1, 0, 4, 2, 3, 5), all
// on one line. The record holds no terminator, so exactly its size of
// characters is printed.
TEST() {
    PERMUTATION_TYPE_CHAR *p_char __attribute__((cleanup(release_char_permutation))) =
        CREATE_PERMUTATION_TYPE_CHAR(6);
    memcpy(p_char->perm, "BAYCDZ", 6);
    PERMUTATION_TYPE_SIZE_T *ranks __attribute__((cleanup(release_index_form))) =
        TRANSLATE_TO_SET_THEORIC_SIZE_T_TYPE_CHAR(p_char);
    for (size_t i = 0; i < ranks->size; i++) {
        PRINT_REPORT(" [%d ]%ld ,", (int)i, (long)ranks->perm[i]);
    }
    PRINT_REPORT("p_char == %.*s\n", (int)p_char->size, p_char->perm);
}






TEST(lessThan) {
    long a = 1;
    long b = 2;
    EXPECT_LT_TYPE_L_INT(a, b);
    EXPECT_LT_TYPE_L_INT(b, a);
}

TEST(sleep) {
    sleep(2);
}

TEST(sleep) {
    sleep(2);
}

TEST(sleep) {
    sleep(2);
}

TEST(sleep) {
    sleep(2);
}

TEST(sleep) {
    sleep(2);
}

TEST(sleep) {
    sleep(2);
}

TEST(sleep) {
    sleep(2);
}

int main(int argc, char **argv) {
    run_all_tests_args(argc, argv);
    return 0;
}

static void release_char_permutation(PERMUTATION_TYPE_CHAR **record) {
    if (*record) {
        free((*record)->perm);
        free(*record);
    }
}

static void release_index_form(PERMUTATION_TYPE_SIZE_T **record) {
    if (*record) {
        free((*record)->perm);
        free(*record);
    }
}
