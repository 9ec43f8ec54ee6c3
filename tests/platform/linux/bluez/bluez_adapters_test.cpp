// Which adapter the peripheral takes, from bluetoothd's objects and the adapter= setting.
#include "platform/linux/bluez/bluez_adapters.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/bluez/bluez_names.hpp"

namespace velmora::linux_platform {
namespace {

// Builds the interfaces bluetoothd publishes for one adapter. Low energy is expressed by the
// presence of the two manager interfaces; their property maps can stay empty.
BluezInterfaces adapterObject(const std::string& address, bool lowEnergy) {
    BluezInterfaces interfaces{{bluez::kAdapter,
                                {{"Address", sdbus::Variant(address)}, {"Powered", sdbus::Variant(true)}}}};
    if (lowEnergy) {
        interfaces[bluez::kGattManager] = {};
        interfaces[bluez::kAdvertisingManager] = {};
    }
    return interfaces;
}

struct ChoiceCase {
    const char* what;
    std::optional<std::string> wanted;
    const char* chosen;
    // Compared only in rows that set wanted, so its value in the first row has no effect.
    bool named;  // an adapter by that name is there
};

class AdapterChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AdapterChoice, TakesTheNamedAdapterElseTheFirstWithLowEnergy) {
    BluezAdapters adapters;
    // A built-in adapter without LE, then two with it.
    adapters.reset({{sdbus::ObjectPath("/org/bluez/hci0"), adapterObject("00:AA:01:00:00:00", false)},
                    {sdbus::ObjectPath("/org/bluez/hci1"), adapterObject("00:AA:01:01:00:01", true)},
                    {sdbus::ObjectPath("/org/bluez/hci2"), adapterObject("00:AA:01:02:00:02", true)}});
    const ChoiceCase& c = GetParam();
    const auto chosen = adapters.chosen(c.wanted);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->first, c.chosen);
    // The two calls differ for a name that matches nothing: for "hci7", chosen() falls back to
    // hci1 while has() is false, which tells a fallback from a match.
    if (c.wanted) {
        EXPECT_EQ(adapters.has(*c.wanted), c.named);
    }
}

// Low energy matters only to the default choice: hci0 is taken when named, although it lacks it.
// Names and addresses match whatever their case. Cases are labelled by index because a test name
// can't hold the spaces and punctuation of what.
INSTANTIATE_TEST_SUITE_P(
    Settings, AdapterChoice,
    ::testing::Values(ChoiceCase{"none: the first with LE", std::nullopt, "/org/bluez/hci1", false},
                      ChoiceCase{"by name", "hci2", "/org/bluez/hci2", true},
                      ChoiceCase{"by name in capitals", "HCI2", "/org/bluez/hci2", true},
                      ChoiceCase{"by address in lower case", "00:aa:01:02:00:02", "/org/bluez/hci2", true},
                      ChoiceCase{"named without LE: as asked", "hci0", "/org/bluez/hci0", true},
                      ChoiceCase{"unknown: the default choice", "hci7", "/org/bluez/hci1", false},
                      ChoiceCase{"a path is not a name", "/org/bluez/hci2", "/org/bluez/hci1", false}),
    [](const ::testing::TestParamInfo<ChoiceCase>& row) { return "Case" + std::to_string(row.index); });

TEST(AdapterChoice, AnAddressLearnedLaterNamesItsAdapter) {
    BluezAdapters adapters;
    // Neither adapter has an address yet, and both have a GATT manager. hci0 comes first, so
    // getting hci1 below shows that the address from the property change was used and not the
    // default.
    adapters.interfacesAdded("/org/bluez/hci0", {{bluez::kAdapter, {}}, {bluez::kGattManager, {}}});
    adapters.interfacesAdded("/org/bluez/hci1", {{bluez::kAdapter, {}}, {bluez::kGattManager, {}}});
    EXPECT_FALSE(adapters.has("00:AA:01:01:00:01"));
    adapters.adapterPropertiesChanged("/org/bluez/hci1", {{"Address", sdbus::Variant(std::string("00:AA:01:01:00:01"))}});
    EXPECT_EQ(adapters.chosen(std::string("00:AA:01:01:00:01"))->first, "/org/bluez/hci1");
}

TEST(AdapterChoice, AnAdapterWhoseLeManagersWentFirstIsGoingAwayNotWithoutLowEnergy) {
    BluezAdapters adapters;
    adapters.reset({{sdbus::ObjectPath("/org/bluez/hci0"), adapterObject("00:AA:01:00:00:00", true)}});
    // The adapter interface itself stays, so there is still an adapter to choose. Having had its
    // managers before is what marks it as going away.
    adapters.interfacesRemoved("/org/bluez/hci0", {bluez::kGattManager, bluez::kAdvertisingManager});
    ASSERT_TRUE(adapters.chosen());
    EXPECT_FALSE(adapters.chosen()->second.gattManager);
    EXPECT_TRUE(adapters.chosen()->second.goingAway);
    // The GATT manager coming back is enough to clear the mark, even without the advertising
    // manager.
    adapters.interfacesAdded("/org/bluez/hci0", {{bluez::kGattManager, {}}});
    EXPECT_FALSE(adapters.chosen()->second.goingAway);

    // The counterpart: an adapter that did not have the managers to begin with lacks low energy
    // and is not leaving.
    BluezAdapters classic;
    classic.reset({{sdbus::ObjectPath("/org/bluez/hci0"), adapterObject("00:AA:01:00:00:00", false)}});
    EXPECT_FALSE(classic.chosen()->second.goingAway);
}

}  // namespace
}  // namespace velmora::linux_platform
