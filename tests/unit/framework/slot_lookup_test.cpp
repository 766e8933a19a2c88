// A thread's slot outside a parallel run: the framework's own lookup is
// silent; the public function still says that the caller owns none.
#include <gtest/gtest.h>

#include <string>

#include "run/parallel/state.h"
#include "test_t_api.h"

TEST(SlotLookup, OutsideARunTheFrameworkLookupIsSilent) {
    testing::internal::CaptureStderr();
    const int64_t slot = test_t::slot_of_calling_thread();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(slot, -1);
}

TEST(SlotLookup, OutsideARunThePublicLookupSaysSo) {
    testing::internal::CaptureStderr();
    const int64_t slot = test_t_id_of_thread_executed();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slot, -1);
    EXPECT_NE(said.find("id_of_thread_executed(): something wrong on id_of_thread_executed\n"),
              std::string::npos)
        << said;
}
