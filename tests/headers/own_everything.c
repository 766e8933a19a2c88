/* A program whose own code defines every short name of the framework,
 * the check functions' families included, for its own use: three as
 * functions, the others as initialised variables. It links with the
 * framework, static or shared, and each side keeps its own meaning: the
 * framework runs its tests from the prefixed names while the program's
 * own variables keep their values and its own functions are the ones it
 * calls. Built as C and as C++. */
#include <test_t/test_t.h>

#include <string.h>

#ifdef __cplusplus
#define OWN extern "C"
#else
#define OWN
#endif

static int own_calls = 0;
OWN int usage(void);
OWN int help(int topic);
OWN int parse_options(const char *text);
OWN int usage(void) { return ++own_calls; }
OWN int help(int topic) { return topic * 2; }
OWN int parse_options(const char *text) { return (int)strlen(text); }

/* The spelled-out list: what the framework used to define unprefixed. */
#define OWN_VARIABLES(X)                                                                   \
    X(append_failed_list) X(append_func) X(begin_execute_func)                             \
    X(begin_execute_func_parallel) X(clear_all_func) X(count_fail_global)                  \
    X(count_fail_local) X(count_fail_test) X(count_fail_thread) X(count_pass_global)       \
    X(count_pass_local) X(count_pass_test) X(count_pass_thread) X(count_tests)             \
    X(current_fn) X(default_savelog) X(default_timeunit) X(end_execute_func)               \
    X(end_execute_func_parallel) X(execute_all) X(execute_all_tests_exept)                 \
    X(execute_one_test) X(execute_some_tests_ordered) X(execute_test_parallel)             \
    X(expected_false_f) X(expected_false_f_name) X(expected_true_f)                        \
    X(expected_true_f_name) X(extract_num__f) X(extract_num_after_equal_symbole_in_string) \
    X(extract_string_after_equal_symbole_in_string) X(f_beging) X(f_ou_th) X(failed_l)     \
    X(final_parallel_test_) X(head_all_parallel_run) X(head_parallel_run) X(head_run)      \
    X(id_of_thread_executed) X(id_thread_self) X(init_parallel_test_) X(is_in_array)       \
    X(is_parallel_nb) X(is_width) X(list_failed_test) X(log_name_file_thrd)                \
    X(mut_count_fail_global) X(mut_count_fail_local) X(mut_count_pass_global)              \
    X(mut_count_pass_local) X(mut_current_test) X(mut_global_list_fail) X(ordered)         \
    X(parallel_nb) X(progress) X(progress_test_) X(purge_tests) X(removelog)               \
    X(run_all_tests) X(run_all_tests_args) X(run_all_tests_exept) X(run_all_tests_parallel) \
    X(run_parallel_tests) X(run_progress_tests) X(run_some_tests) X(run_some_tests_ordered) \
    X(savelog) X(some_thing_wrong) X(stat_end_all_parallel_run) X(stat_end_parallel_run)   \
    X(stat_end_run) X(thread_test_failed_l) X(timeunit) X(unicolour) X(width)

#define OWN_DEFINE(name) OWN int name; int name = (int)(1000 + sizeof(#name));
OWN_VARIABLES(OWN_DEFINE)
#define OWN_DEFINE_CHECKS(OP, text, op, T, type) \
    OWN_DEFINE(expected_##OP##_TYPE_##T) OWN_DEFINE(expected_##OP##_name_TYPE_##T)
#define OWN_DEFINE_CHECKS_OF_TYPE(T, type) TEST_T_FOR_EACH_OP(OWN_DEFINE_CHECKS, T, type)
TEST_T_FOR_EACH_TYPE(OWN_DEFINE_CHECKS_OF_TYPE)

/* Each variable still holds what the program gave it. */
static int own_values_kept(void) {
    int kept = 1;
#define OWN_KEPT(name) kept = kept && name == (int)(1000 + sizeof(#name));
    OWN_VARIABLES(OWN_KEPT)
#define OWN_KEPT_CHECKS(OP, text, op, T, type) \
    OWN_KEPT(expected_##OP##_TYPE_##T) OWN_KEPT(expected_##OP##_name_TYPE_##T)
#define OWN_KEPT_CHECKS_OF_TYPE(T, type) TEST_T_FOR_EACH_OP(OWN_KEPT_CHECKS, T, type)
    TEST_T_FOR_EACH_TYPE(OWN_KEPT_CHECKS_OF_TYPE)
    return kept;
}

TEST(framework_counts) {
    EXPECT_EQ(test_t_count_tests, 2);
    EXPECT_EQ(test_t_width, 12);
    ASSERT_TRUE(own_values_kept());
}

TEST(program_keeps_its_own) {
    EXPECT_EQ(usage(), 1);
    EXPECT_EQ(help(21), 42);
    EXPECT_EQ(parse_options("abc"), 3);
}

int main(int argc, char **argv) {
    test_t_run_all_tests_args(argc, argv);
    if (!own_values_kept() || usage() != 2) return 3;
    return test_t_exit_status();
}
