// The kernel table, the launcher's choices and one pass from the host's side, including the
// ways a pass can fail: unknown kernel, refused launch, trap on the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "DeviceFrame.h"
#include "core/Logger.h"
#include "definition/XMLEffectDefinition.h"
#include "orvix_cuda.h"
#include "orvix_cuda_standin_controls.h"
#include "render/kernels/KernelLaunch.h"
#include "render/kernels/KernelLaunchShape.h"
#include "support/TestEnvironment.h"

namespace {

// Matching is case-sensitive on the stem "orvix_main", accepting it bare or followed by any dot
// suffix, even ".cu.bak"; longer or shorter stems are rejected, and every match resolves to the
// one main-kernel launcher.
TEST(KernelTable, FindsTheMainKernelByAnyOfItsFileNames) {
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"orvix_main.cu", true},       {"orvix_main.metal", true}, {"orvix_main", true},
        {"orvix_main.cuh", true},      {"orvix_main.cu.bak", true}, {"orvix_main2.cu", false},
        {"orvix_mai.cu", false},       {"", false},                 {"ORVIX_MAIN.cu", false},
        {"final_processing.cu", false},
    };
    for (const Case& c : cases) {
        const KernelLauncher launcher = findKernelFunction(c.name);
        EXPECT_EQ(launcher != nullptr, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(launcher, &call_orvix_main_kernel_Pass) << c.name;
        }
    }
}

// For a frame, 16x16 blocks tile it rounding up: 1000 / 16 gives 63 and 500 / 16 gives 32. A
// nonzero dispatchCount switches to a 1D grid of 256 threads: 1000 / 256 rounds up to 4.
TEST(KernelLaunchShape, TilesTheFrameOrTheDispatchCount) {
    SystemParameters s = makeSystemParameters(1000, 500);
    KernelLaunchShape shape = launchShapeFor(s);
    EXPECT_EQ(shape.gridX, 63u);
    EXPECT_EQ(shape.gridY, 32u);
    EXPECT_EQ(shape.gridZ, 1u);
    EXPECT_EQ(shape.blockX, 16u);
    EXPECT_EQ(shape.blockY, 16u);

    s.dispatchCount = 1000;
    shape = launchShapeFor(s);
    EXPECT_EQ(shape.gridX, 4u);
    EXPECT_EQ(shape.gridY, 1u);
    EXPECT_EQ(shape.blockX, 256u);
    EXPECT_EQ(shape.blockY, 1u);

    s.dispatchCount = 0;
    s.width = 0;
    EXPECT_TRUE(isEmpty(launchShapeFor(s)));
    // Rounding 2^31 - 1 up to a multiple of 16 in int32 would overflow; the launcher must still
    // reach ceil((2^31 - 1) / 16) = 134217728 blocks.
    s.width = 2147483647;  // no overflow on the way to the block count
    s.height = 1;
    EXPECT_EQ(launchShapeFor(s).gridX, 134217728u);
}

// Entries 0 to 4 hold textures 101 to 105. A nonzero given texture always wins; otherwise the
// pipeline state picks an entry index, and any index outside the current count yields 0, except
// the later-pipeline case, which falls back to entry 0.
TEST(KernelInputSelection, FollowsThePipelineState) {
    SourceConnections sources{};
    for (unsigned long long t = 1; t <= 5; ++t) addSourceConnection(sources, 100 + t, true, "s");
    struct Case {
        int pipelineExecution, processExecution, pipeline, count;
        unsigned long long given, expected;
    } cases[] = {
        {0, 0, 0, 5, 77, 77},    // the previous pass's result wins
        {0, 0, 0, 5, 0, 101},    // first pass: entry 0
        {0, 0, 0, 0, 0, 0},      // no sources at all
        {0, 1, 0, 5, 0, 104},    // a repeated process reads pipeline + 3
        {0, 1, 2, 5, 0, 0},      // ... which must exist
        {1, 0, 0, 5, 0, 103},    // a repeated first pipeline reads its previous output
        {1, 0, 0, 2, 0, 0},      // ... which must exist
        {0, 0, 1, 5, 0, 104},    // a later pipeline reads the one before it
        {0, 0, 3, 5, 0, 101},    // ... falling back to entry 0 when it is not there
        {0, 0, -5, 5, 0, 101},   // a nonsense pipeline index never reads outside the table
    };
    for (const Case& c : cases) {
        SystemParameters s = makeSystemParameters(8, 8);
        s.currentPipelineExecution = c.pipelineExecution;
        s.currentProcessExecution = c.processExecution;
        s.currentPipeline = c.pipeline;
        // Only the count changes between cases; the five entries stay in the table, so a smaller
        // count hides real entries rather than empty ones.
        sources.count = c.count;
        EXPECT_EQ(selectInputTexture(s, sources, c.given), c.expected)
            << "pipelineExec " << c.pipelineExecution << " processExec " << c.processExecution
            << " pipeline " << c.pipeline << " count " << c.count;
    }
}

// Runs passes through runKernelPass and reads what they logged.
class KernelPassTest : public ::testing::Test {
protected:
    // ORVIX_PUBLIC_DIR is set to the temporary folder, with a trailing separator, before the
    // logger session starts; debug level is required because several expected lines are [DEBUG] or
    // [TIMING] output.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<testing_support::TempFolder>("orvix_kernel_pass_test_");
        testing_support::setEnv("ORVIX_PUBLIC_DIR", (std::filesystem::path(folder_->path) / "").string());
        Logger::getInstance().startSession("kernel_pass_test");
        Logger::getInstance().setLevel(LOG_DEBUG);
    }
    static void TearDownTestSuite() {
        folder_.reset();
    }

    void SetUp() override {
        cudaStandin::clearInjectedFailures();
        cudaStandin::clearStickyError();
        (void)cudaGetLastError();
        logStart_ = logText().size();
        definition_.name = "Kernel Test Effect";
        system_ = makeSystemParameters(kSize, kSize);
        system_.totalKernelExecutions = 4;
        system_.totalPasses = 4;
        system_.currentKernelExecution = 3;  // a plain copy: cheap and input-driven
        system_.currentPass = 3;
        appendInt(animated_, 3);
        // Both source entries view the same input frame, which is why a successful pass logs two
        // sources.
        addSourceConnection(sources_, input_.texture(), true, "SourceFrom");
        addSourceConnection(sources_, input_.texture(), true, "SourceTo");
    }

    void TearDown() override {
        cudaStandin::clearInjectedFailures();
        cudaStandin::clearStickyError();
        (void)cudaGetLastError();
    }

    // The input texture is passed as the given texture, so input selection uses it directly
    // instead of choosing from the source table.
    bool pass(const std::string& kernel, unsigned long long outputSurface) {
        return runKernelPass(nullptr, system_, pipeline_, sources_, animated_, bundled_, buffers_,
                             definition_, kernel, input_.texture(), outputSurface);
    }

    // Flushes first so buffered lines reach the file, then rereads the whole file each time.
    static std::string logText() {
        Logger::getInstance().flush();
        std::ifstream in(Logger::getInstance().getLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Relies on the log only growing during a test, so the text past logStart_ is this test's
    // output alone.
    std::string newLog() const { return logText().substr(logStart_); }

    // The search restarts one character after each hit, so overlapping matches are counted too.
    static int occurrences(const std::string& text, const std::string& line) {
        int count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }

    static constexpr int kSize = 8;
    static std::unique_ptr<testing_support::TempFolder> folder_;
    size_t logStart_ = 0;
    XMLEffectDefinition definition_;
    // Each test builds a fresh fixture, so every test gets its own pair of 8x8 device frames.
    DeviceFrame input_{kSize, kSize};
    DeviceFrame output_{kSize, kSize};
    SystemParameters system_{};
    PipelineParameters pipeline_ = makePipelineParameters("Kernel Test Effect");
    SourceConnections sources_{};
    AnimatedParameters animated_{};
    BundledResources bundled_{};
    DeviceBuffers buffers_{};
};
std::unique_ptr<testing_support::TempFolder> KernelPassTest::folder_;

TEST_F(KernelPassTest, ACompletedPassReportsSuccess) {
    EXPECT_TRUE(pass("orvix_main.cu", output_.surface()));
    const std::string log = newLog();
    EXPECT_NE(log.find("[DEBUG] Calling CUDA kernel: orvix_main.cu (pass 3/4, 2 sources)"), std::string::npos) << log;
    EXPECT_NE(log.find("Executing kernel pass: kernel=orvix_main.cu, execution=3/4, pass=3/4"), std::string::npos);
    EXPECT_NE(log.find("[TIMING] Kernel lookup: "), std::string::npos);
    EXPECT_NE(log.find("[TIMING] Kernel launch+exec: "), std::string::npos);
    EXPECT_NE(log.find("[SMART DEBUG]   sources[1].textureObject = "), std::string::npos);
    EXPECT_NE(log.find("[DEBUG] ✅ Kernel pass 3 completed successfully"), std::string::npos);
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

// Exactly one error names both the kernel and the effect, no execution is logged, and a following
// pass with a known kernel still succeeds.
TEST_F(KernelPassTest, AnUnknownKernelCostsItsPassOnly) {
    EXPECT_FALSE(pass("orvix_other.cu", output_.surface()));
    const std::string log = newLog();
    EXPECT_EQ(occurrences(log, "[ERROR] No multi-pass kernel function found for kernel: orvix_other.cu "
                               "(effect: Kernel Test Effect)"),
              1)
        << log;
    EXPECT_EQ(log.find("Executing kernel pass"), std::string::npos);
    EXPECT_TRUE(pass("orvix_main.cu", output_.surface()));
}

TEST_F(KernelPassTest, ARefusedLaunchIsReportedAndTheNextPassRuns) {
    cudaStandin::injectFailure("cudaLaunchKernel", cudaErrorLaunchOutOfResources);
    EXPECT_FALSE(pass("orvix_main.cu", output_.surface()));
    const std::string log = newLog();
    EXPECT_NE(log.find(std::string("[ERROR] ❌ CUDA kernel LAUNCH error (pass 3): ") +
                       cudaGetErrorString(cudaErrorLaunchOutOfResources)),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("completed successfully"), std::string::npos);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);  // the pass consumed its error
    EXPECT_TRUE(pass("orvix_main.cu", output_.surface()));
}

TEST_F(KernelPassTest, ATrapOnTheDeviceIsAnExecutionError) {
    // The frame is 4x4 while system_ describes 8x8, so the pass writes out of bounds and the error
    // surfaces during execution rather than at launch.
    DeviceFrame tooSmall(kSize / 2, kSize / 2);  // the pass writes past its edge
    EXPECT_FALSE(pass("orvix_main.cu", tooSmall.surface()));
    const std::string log = newLog();
    EXPECT_NE(log.find("[ERROR] ❌ CUDA kernel EXECUTION error (pass 3): "), std::string::npos) << log;
    EXPECT_EQ(log.find("completed successfully"), std::string::npos);
}

TEST_F(KernelPassTest, TheLauncherRefusesWhatItCannotLaunch) {
    const SystemParameters empty = makeSystemParameters(0, 16);
    EXPECT_EQ(call_orvix_main_kernel_Pass(nullptr, &empty, &pipeline_, &sources_, &animated_, &bundled_,
                                          &buffers_, "orvix_main.cu", 0, output_.surface()),
              cudaErrorInvalidValue);
    EXPECT_EQ(call_orvix_main_kernel_Pass(nullptr, &system_, &pipeline_, nullptr, &animated_, &bundled_,
                                          &buffers_, "orvix_main.cu", 0, output_.surface()),
              cudaErrorInvalidValue);
    EXPECT_EQ(cudaStandin::stickyError(), cudaSuccess);

    // The refusal still fails the pass, though the runtime never saw a launch.
    system_.width = 0;
    EXPECT_FALSE(pass("orvix_main.cu", output_.surface()));
    EXPECT_NE(newLog().find("[ERROR] ❌ CUDA kernel LAUNCH error (pass 3): "), std::string::npos);
}

}  // namespace
