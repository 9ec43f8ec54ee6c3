/*
 * Checks that X11Trust's answer follows from the X server: yes where it has XTEST, no where it
 * lacks the extension or cannot be reached. The answer must not depend on the argument, and with a
 * server running nothing may go to stderr, since the advice is returned as text.
 */
#include "platform/linux/x11/x11_trust.hpp"

#include <gtest/gtest.h>

#include "support/xvfb.hpp"

namespace velmora::linux_platform {
namespace {

using test::Xvfb;


TEST(X11Trust, TrustedWhereTheServerHasXTestAndSaysNothing) {
    Xvfb server;
    ASSERT_TRUE(server.running()) << server.failure();
    X11Trust trust(server.displayName());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(trust.isTrusted(true));
    EXPECT_TRUE(trust.isTrusted(false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(X11Trust, WithoutXTestNotTrustedAndLeavesTheAdviceToItsCaller) {
    // These server arguments turn the extension off, so the display opens and only XTEST is
    // missing.
    Xvfb server({"-extension", "XTEST"});
    ASSERT_TRUE(server.running()) << server.failure();
    X11Trust trust(server.displayName());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(trust.isTrusted(false));
    EXPECT_FALSE(trust.isTrusted(true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(X11Trust, NotTrustedWithoutADisplay) {
    X11Trust trust(":32000");
    EXPECT_FALSE(trust.isTrusted(true));
}

TEST(X11Trust, AdviceNamesTheMissingExtensionAndNoOtherSystemsSettings) {
    const TrustAdvice advice = X11Trust().advice();
    // Both texts must name XTEST, as each may be read without the other.
    for (const std::string& text : {advice.startupLine, advice.menuTitle}) {
        EXPECT_NE(text.find("XTEST"), std::string::npos) << text;
        EXPECT_EQ(text.find("System Settings"), std::string::npos) << text;
    }
    EXPECT_NE(advice.startupLine.find("X11 session"), std::string::npos);
}

}  // namespace
}  // namespace velmora::linux_platform
