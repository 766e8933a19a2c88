#ifndef TEST_T_TEST_T_NAMES_H
#define TEST_T_TEST_T_NAMES_H

/* The framework's functions, globals and types under their short names
 * (run_all_tests_args, usage, width, count_tests, ...), for the programs
 * that use them; test_t.h declares only the prefixed ones, so that the
 * code under test may define the short names for its own use.
 *
 * Each short name is declared as the symbol of its prefixed twin (an asm
 * label): `width` here is the object test_t_width, `usage` the function
 * test_t_usage. The library defines no short name at all, so that a
 * program's own `usage` or `int width` links beside it, statically or
 * against the shared library, and keeps its own meaning; a program that
 * sets `width` through this header sets the framework's, copy-relocated
 * or not. A file that includes this header cannot also declare a short
 * name for something else: such a file writes the prefixed names. */

#include "test_t_api.h"

/* X(name) for every short name but the check functions' families. */
#define TEST_T_FOR_EACH_SHORT_NAME(X) \
    X(append_failed_list) X(append_func) X(begin_execute_func) \
    X(begin_execute_func_parallel) X(clear_all_func) X(count_fail_global) \
    X(count_fail_local) X(count_fail_test) X(count_fail_thread) \
    X(count_pass_global) X(count_pass_local) X(count_pass_test) \
    X(count_pass_thread) X(count_tests) X(default_savelog) \
    X(default_timeunit) X(end_execute_func) X(end_execute_func_parallel) \
    X(execute_all) X(execute_all_tests_exept) X(execute_one_test) \
    X(execute_some_tests_ordered) X(execute_test_parallel) \
    X(expected_false_f) X(expected_false_f_name) X(expected_true_f) \
    X(expected_true_f_name) X(extract_num__f) \
    X(extract_num_after_equal_symbole_in_string) \
    X(extract_string_after_equal_symbole_in_string) X(f_beging) X(f_ou_th) \
    X(failed_l) X(final_parallel_test_) X(head_all_parallel_run) \
    X(head_parallel_run) X(head_run) X(help) X(id_of_thread_executed) \
    X(id_thread_self) X(init_parallel_test_) X(is_in_array) \
    X(is_parallel_nb) X(is_width) X(list_failed_test) X(log_name_file_thrd) \
    X(mut_count_fail_global) X(mut_count_fail_local) \
    X(mut_count_pass_global) X(mut_count_pass_local) X(mut_current_test) \
    X(mut_global_list_fail) X(ordered) X(parallel_nb) X(parse_options) \
    X(progress) X(progress_test_) X(purge_tests) X(removelog) \
    X(run_all_tests_exept) \
    X(run_all_tests_parallel) X(run_parallel_tests) X(run_progress_tests) \
    X(run_some_tests) X(run_some_tests_ordered) X(savelog) \
    X(some_thing_wrong) X(stat_end_all_parallel_run) \
    X(stat_end_parallel_run) X(stat_end_run) X(thread_test_failed_l) \
    X(timeunit) X(unicolour) X(usage) X(width)

#ifdef __cplusplus
#define TEST_T_TYPE_OF_(entity) decltype(entity)
extern "C" {
#else
#define TEST_T_TYPE_OF_(entity) __typeof__(entity)
#endif

typedef test_t_func_node func_node;
typedef test_t_failed_node failed_node;

#define TEST_T_SHORT_NAME_(name) \
    extern TEST_T_TYPE_OF_(test_t_##name) name __asm__("test_t_" #name);
TEST_T_FOR_EACH_SHORT_NAME(TEST_T_SHORT_NAME_)

/* expected_<OP>_TYPE_<T> and expected_<OP>_name_TYPE_<T>. */
#define TEST_T_SHORT_CHECK_NAMES_(OP, text, op, T, type) \
    TEST_T_SHORT_NAME_(expected_##OP##_TYPE_##T) TEST_T_SHORT_NAME_(expected_##OP##_name_TYPE_##T)
#define TEST_T_SHORT_CHECK_NAMES_OF_TYPE_(T, type) \
    TEST_T_FOR_EACH_OP(TEST_T_SHORT_CHECK_NAMES_, T, type)
TEST_T_FOR_EACH_TYPE(TEST_T_SHORT_CHECK_NAMES_OF_TYPE_)
#undef TEST_T_SHORT_CHECK_NAMES_OF_TYPE_
#undef TEST_T_SHORT_CHECK_NAMES_
#undef TEST_T_SHORT_NAME_
#undef TEST_T_TYPE_OF_

#ifdef __cplusplus
}
#endif

#endif
