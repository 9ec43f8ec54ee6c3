/*
 * Registers a GoogleTest environment that starts Xvfb, points Qt at it and creates the
 * QApplication before any test runs, then takes them down in reverse.
 */
#include "support/qt_on_xvfb.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QApplication>

#include "support/xvfb.hpp"

namespace velmora::test {

namespace {

class QtOnXvfb final : public testing::Environment {
public:
    void SetUp() override {
        server = std::make_unique<Xvfb>();
        // A fatal failure leaves SetUp here, and GoogleTest then runs no tests.
        ASSERT_TRUE(server->running()) << server->failure();
        setenv("DISPLAY", server->displayName().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No desktop around: Qt's own defaults, whatever the host has configured.
        unsetenv("QT_QPA_PLATFORMTHEME");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        application = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override {
        // Qt must close its X connection before the server goes away.
        application.reset();
        server.reset();
    }

    static inline std::unique_ptr<Xvfb> server;

private:
    // QApplication keeps references to argc and argv, so they have to outlive it.
    static inline int argc = 1;
    static inline char name[] = "velmora_qt_test";
    static inline char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};

// Runs during static initialization, before main; GoogleTest owns and deletes the environment.
[[maybe_unused]] testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new QtOnXvfb);

}  // namespace

// Valid between SetUp and TearDown; outside them the pointer is null.
const std::string& qtDisplayName() { return QtOnXvfb::server->displayName(); }

}  // namespace velmora::test
