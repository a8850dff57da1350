// Describe creates the CUDA context only on hosts whose CUDA support the profile trusts, and a
// failing warm-up never fails the description.
#include <gtest/gtest.h>

#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"
#include "plugin/DescribeFixture.h"

using namespace describe_test;

TEST(CudaWarmup, OnlyTrustedCudaHostsWarmUpAndFailuresAreIgnored)
{
    const struct {
        const char* host;
        bool warmsUp;
    } rows[] = {{"resolve", true}, {"fusion", true}, {"nuke", true}, {"flame", false}, {"unknown", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        // The next cudaFree fails: whoever calls it first takes the failure.
        cudaStandin::clearInjectedFailures();
        cudaStandin::injectFailure("cudaFree", cudaErrorInitializationError, 0, 1);
        auto host = describedHost(ORVIX_VEIL_BUNDLE, hostProfile(row.host));
        const bool failureTakenByDescribe = cudaFree(nullptr) == cudaSuccess;
        EXPECT_EQ(failureTakenByDescribe, row.warmsUp);
        cudaStandin::clearInjectedFailures();
        (void)cudaGetLastError();
    }
}
