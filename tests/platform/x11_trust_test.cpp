/*
 * Starts private X servers with and without the XTEST extension and asks X11Trust about each,
 * capturing stderr around the calls. The answer and the message are checked apart: the answer
 * follows the server, while the message needs both a refusal and a true argument.
 */
#include "platform/linux/x11_trust.hpp"

#include <gtest/gtest.h>

#include "support/xvfb.hpp"

namespace velmora::linux_platform {
namespace {

using test::Xvfb;

const std::string kHowToGetIt =
    "velmora: cannot post mouse events: run it in an X11 session whose X server has the XTEST "
    "extension (Wayland is not supported yet)\n";

TEST(X11Trust, TrustedWhereTheServerHasXTestAndSaysNothing) {
    Xvfb server;
    ASSERT_TRUE(server.running()) << server.failure();
    X11Trust trust(server.displayName());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(trust.isTrusted(true));
    EXPECT_TRUE(trust.isTrusted(false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(X11Trust, WithoutXTestOnlyThePromptSaysHowToGetIt) {
    Xvfb server({"-extension", "XTEST"});
    // Without this stop, a server that failed to start would look like one that lacks XTEST.
    ASSERT_TRUE(server.running()) << server.failure();
    X11Trust trust(server.displayName());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(trust.isTrusted(false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(trust.isTrusted(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kHowToGetIt);
}

TEST(X11Trust, NotTrustedWithoutADisplay) {
    // An unreachable display gives the same message as a missing extension.
    X11Trust trust(":32000");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(trust.isTrusted(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kHowToGetIt);
}

}  // namespace
}  // namespace velmora::linux_platform
