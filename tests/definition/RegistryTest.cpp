/*
 * Checks the effect definition registry: registering a name again replaces the stored pointer
 * without adding an entry, a lookup of an unknown name gives null, and a null registration is
 * refused with one error line while the earlier pointer stays registered.
 */
#include "definition/EffectDefinitionRegistry.h"

#include <gtest/gtest.h>

#include "DefinitionFixture.h"

using testing_support::DefinitionTest;

TEST_F(DefinitionTest, RegistryKeepsTheLatestDefinitionPerName) {
    XMLEffectDefinition first;
    XMLEffectDefinition second;
    // The registry is shared by every test in the process, so the size is compared against the
    // count taken before this test.
    const std::size_t initial = EffectDefinitionRegistry::size();
    EffectDefinitionRegistry::registerDefinition("Registry Test", &first);
    EffectDefinitionRegistry::registerDefinition("Registry Test", &second);
    EXPECT_EQ(EffectDefinitionRegistry::size(), initial + 1);
    EXPECT_EQ(EffectDefinitionRegistry::find("Registry Test"), &second);
    EXPECT_EQ(EffectDefinitionRegistry::find("Unregistered"), nullptr);
    EXPECT_NE(currentLog().find("[DEBUG] EffectDefinitionRegistry registered definition for 'Registry Test'\n"),
              std::string::npos);

    // Only the log written after this point is compared, so the null registration must add exactly
    // the one error line and nothing else.
    const std::size_t before = currentLog().size();
    EffectDefinitionRegistry::registerDefinition("Registry Test", nullptr);
    EXPECT_EQ(EffectDefinitionRegistry::find("Registry Test"), &second);
    EXPECT_EQ(currentLog().substr(before),
              "[ERROR] EffectDefinitionRegistry::registerDefinition called with null definition for Registry Test\n");
}
